// Credentials: the server keeps only the SHA-256 of a project's credential and compares hashes in
// constant time. A credential is high-entropy random text (40 characters from the seed and the admin
// command), so an unsalted hash is enough to keep a stolen database from revealing it.
#pragma once

#include <string>
#include <string_view>

#include "backend/Store.h"

namespace backend {

// SHA-256 (OpenSSL EVP) of the credential's bytes.
CredentialHash HashCredential(std::string_view credential);

// Constant-time equality of two hashes.
bool SameHash(const CredentialHash& a, const CredentialHash& b);

// A new random credential: `length` characters of [A-Za-z0-9] from OpenSSL's CSPRNG.
std::string NewCredential(std::size_t length = 40);

// Hex text of a hash (for diagnostics; never of a credential itself).
std::string HashHex(const CredentialHash& hash);

} // namespace backend
