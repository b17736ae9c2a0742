#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace engine {

// SHA-256 of `bytes` as 64 lower-case hexadecimal digits. Pure and thread-safe; the two overloads
// agree on the same bytes. Throws std::runtime_error only if OpenSSL itself fails (out of memory).
std::string Sha256Hex(std::span<const std::byte> bytes);
std::string Sha256Hex(std::string_view text);

} // namespace engine
