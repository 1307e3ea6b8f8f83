// The system's cryptography: random bytes from the operating system's
// cryptographic source, SHA-256 (FIPS 180-4), HMAC-SHA256 (RFC 2104) and
// PBKDF2-HMAC-SHA256 (RFC 8018).
// OpenSSL's libcrypto on POSIX (crypto_posix.cpp); CNG on Windows.
//
// Byte strings travel as std::string (any bytes, not text). All functions
// are safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// PBKDF2 with HMAC-SHA256: `length` bytes derived from `secret` and `salt`
// through `iterations` rounds. Throws std::runtime_error when the system
// refuses (an iteration count of 0, a length of 0).
std::string Pbkdf2HmacSha256(std::string_view secret, std::string_view salt,
                             std::uint32_t iterations, std::size_t length);

// SHA-256 of data that arrives in pieces (a file read in chunks). One
// object serves one thread at a time.
class Sha256Hasher {
 public:
  Sha256Hasher();
  ~Sha256Hasher();
  Sha256Hasher(const Sha256Hasher&) = delete;
  Sha256Hasher& operator=(const Sha256Hasher&) = delete;

  void Update(std::string_view data);
  // The 32-byte digest of everything added; the hasher then starts afresh.
  std::string Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Counter hashing for keystreams: for each of `count` counters starting at
// `first`, the SHA-256 of `prefix` followed by the counter as 8 bytes, most
// significant first, written one after another to `out` (32 * count bytes).
// Costs the hashing alone: nothing is allocated per counter.
void Sha256OfCounters(std::string_view prefix, std::uint64_t first, std::size_t count,
                      unsigned char* out);

}  // namespace orvanta::platform
