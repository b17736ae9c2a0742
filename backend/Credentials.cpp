/*
 * Makes random alphanumeric credentials and reduces them to SHA-256 digests that can be compared
 * or written as hex. The digest and random steps both go through OpenSSL, and a failure there
 * throws, so no caller receives a partial result.
 */
#include "backend/Credentials.h"

#include <memory>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace backend {

namespace {

// One fetched digest and one context per thread: the server hashes on every request, and an
// implicit fetch per call would take OpenSSL's global locks.
struct Hasher {
    // Either pointer may be null after a failure; HashCredential checks both before use, and the
    // free functions accept null.
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Hasher() {
        EVP_MD_CTX_free(ctx);
        EVP_MD_free(md);
    }
};

} // namespace

CredentialHash HashCredential(std::string_view credential) {
    // Built on a thread's first call and reused after that; EVP_DigestInit_ex resets the context
    // each time.
    thread_local Hasher hasher;
    CredentialHash out{};
    unsigned int length = 0;
    if (hasher.md == nullptr || hasher.ctx == nullptr ||
        EVP_DigestInit_ex(hasher.ctx, hasher.md, nullptr) != 1 ||
        EVP_DigestUpdate(hasher.ctx, credential.data(), credential.size()) != 1 ||
        EVP_DigestFinal_ex(hasher.ctx, out.data(), &length) != 1 || length != out.size()) {
        throw std::runtime_error("credentials: SHA-256 is not available from OpenSSL");
    }
    return out;
}

// The comparison takes the same time wherever the first difference lies, so timing does not reveal
// how many leading bytes match.
bool SameHash(const CredentialHash& a, const CredentialHash& b) {
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string NewCredential(std::size_t length) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr unsigned kAlphabetSize = sizeof(kAlphabet) - 1; // 62
    std::string out;
    out.reserve(length);
    // About 8 in 256 bytes are rejected, so one buffer may not be enough even for 64 characters.
    while (out.size() < length) {
        unsigned char buffer[64];
        if (RAND_bytes(buffer, sizeof(buffer)) != 1) {
            throw std::runtime_error("credentials: the random generator failed");
        }
        for (const unsigned char b : buffer) {
            // Rejection sampling keeps every character equally likely (248 = 4 * 62).
            if (b < 248 && out.size() < length) {
                out.push_back(kAlphabet[b % kAlphabetSize]);
            }
        }
    }
    return out;
}

std::string HashHex(const CredentialHash& hash) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(hash.size() * 2);
    for (const unsigned char b : hash) {
        // High half first: 0xA7 becomes "a7".
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 0x0F]);
    }
    return out;
}

} // namespace backend
