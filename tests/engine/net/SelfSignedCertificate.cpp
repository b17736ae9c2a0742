/*
 * Builds an elliptic-curve key and a certificate that names itself as issuer, then signs it with
 * that key. The constructor sets the fields and extensions before it signs, since the signature
 * covers them; a failure on the way frees both objects and throws. The object owns the two
 * pointers until its destructor, so a pointer taken from it must not be used after that.
 */
#include "tests/engine/net/SelfSignedCertificate.h"

#include <cstdio>
#include <stdexcept>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace tests {

namespace {

// Issuer and subject are the same certificate here. X509_add_ext stores a copy, so the extension
// is freed on both paths; freeing null does nothing.
void AddExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr || X509_add_ext(certificate, extension, -1) != 1) {
        X509_EXTENSION_free(extension);
        throw std::runtime_error("could not add a certificate extension");
    }
    X509_EXTENSION_free(extension);
}

} // namespace

SelfSignedCertificate::SelfSignedCertificate(const std::string& ipAddress) {
    key = EVP_EC_gen("P-256");
    certificate = X509_new();
    try {
        if (key == nullptr || certificate == nullptr) {
            throw std::runtime_error("could not create a key and certificate");
        }
        // Versions count from zero: 2 means X.509 v3, which extensions require.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(ipAddress.c_str()), -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        // Its own authority, so trusting this one file is enough; the address is what the host check reads.
        AddExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(certificate, NID_subject_alt_name, ("IP:" + ipAddress).c_str());
        if (X509_sign(certificate, key, EVP_sha256()) == 0) {
            throw std::runtime_error("could not sign the certificate");
        }
    } catch (...) {
        // The destructor does not run when a constructor throws, so both are freed here; either
        // may still be null.
        X509_free(certificate);
        EVP_PKEY_free(key);
        throw;
    }
}

SelfSignedCertificate::~SelfSignedCertificate() {
    X509_free(certificate);
    EVP_PKEY_free(key);
}

void SelfSignedCertificate::WritePem(const std::filesystem::path& path) const {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("could not write " + path.string());
    }
    const bool written = PEM_write_X509(file, certificate) == 1;
    // Closed before the result is checked, so the throw below leaves no file open.
    std::fclose(file);
    if (!written) {
        throw std::runtime_error("could not write " + path.string());
    }
}

} // namespace tests
