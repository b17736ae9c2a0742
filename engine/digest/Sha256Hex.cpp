/*
 * Hashes bytes with OpenSSL and spells the digest as hex; the text overload views its characters
 * as bytes, without copying, and takes the same path.
 */
#include "engine/digest/Sha256Hex.h"

#include <array>
#include <stdexcept>

#include <openssl/evp.h>

namespace engine {

std::string Sha256Hex(std::span<const std::byte> bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // One-shot EVP_Digest: the context lives only for this call, so concurrent callers share nothing.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("Sha256Hex: OpenSSL EVP_Digest failed");
    }
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string hex(2 * length, '\0');
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first, so byte 0xa7 becomes "a7"; the 32 digest bytes fill all 64
        // characters.
        hex[2 * i] = hexDigits[digest[i] >> 4];
        hex[2 * i + 1] = hexDigits[digest[i] & 0x0f];
    }
    return hex;
}

std::string Sha256Hex(std::string_view text) {
    return Sha256Hex(std::as_bytes(std::span(text.data(), text.size())));
}

} // namespace engine
