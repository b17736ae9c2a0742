#pragma once

#include <filesystem>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace tests {

// A throw-away key and self-signed certificate for an IP address, made in memory, so a test can run
// a TLS server on loopback that no system trust store knows.
class SelfSignedCertificate {
public:
    explicit SelfSignedCertificate(const std::string& ipAddress);
    ~SelfSignedCertificate();

    SelfSignedCertificate(const SelfSignedCertificate&) = delete;
    SelfSignedCertificate& operator=(const SelfSignedCertificate&) = delete;

    X509* Certificate() const { return certificate; }
    EVP_PKEY* Key() const { return key; }

    // Writes the certificate as PEM, for use as a client's trusted bundle.
    void WritePem(const std::filesystem::path& path) const;

private:
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
};

} // namespace tests
