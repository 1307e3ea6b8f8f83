// The system's cryptography: random bytes from the operating system's
// cryptographic source, SHA-256 (FIPS 180-4) and HMAC-SHA256 (RFC 2104).
// OpenSSL's libcrypto on POSIX (crypto_posix.cpp); CNG on Windows.
//
// Byte strings travel as std::string (any bytes, not text). All functions
// are safe to call from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvanta::platform {

// n bytes from the operating system's cryptographic random source. Throws
// std::runtime_error when the source cannot be read (never returns weak bytes).
std::string SecureRandomBytes(std::size_t n);

// The 32-byte SHA-256 digest of data.
std::string Sha256(std::string_view data);

// The 32-byte HMAC-SHA256 of data under key.
std::string HmacSha256(std::string_view key, std::string_view data);

}  // namespace orvanta::platform
