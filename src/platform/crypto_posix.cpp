// The counter hashing uses the low-level SHA-256 calls: copying a context
// that already holds the prefix is the cheapest way to hash millions of
// short messages, and OpenSSL 3 still provides them.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "platform/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace orvanta::platform {

// RAND_bytes takes an int count, so a request above INT_MAX is filled in INT_MAX-byte pieces; a
// request of 0 skips the loop and returns an empty string.
std::string SecureRandomBytes(std::size_t n) {
  std::string out(n, '\0');
  std::size_t done = 0;
  while (done < n) {
    const std::size_t chunk = std::min<std::size_t>(n - done, INT_MAX);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data() + done), static_cast<int>(chunk)) !=
        1)
      throw std::runtime_error("The system's random source could not be read.");
    done += chunk;
  }
  return out;
}

std::string Sha256(std::string_view data) {
  std::string digest(SHA256_DIGEST_LENGTH, '\0');
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
         reinterpret_cast<unsigned char*>(digest.data()));
  return digest;
}

std::string HmacSha256(std::string_view key, std::string_view data) {
  // Sized for the largest digest OpenSSL knows, then cut to the length HMAC reports, which is 32
  // for SHA-256.
  std::string mac(EVP_MAX_MD_SIZE, '\0');
  unsigned int length = 0;
  // The key length is checked before its cast to int, and the || order keeps HMAC from being
  // called once that check fails.
  if (key.size() > INT_MAX ||
      HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(data.data()), data.size(),
           reinterpret_cast<unsigned char*>(mac.data()), &length) == nullptr)
    throw std::runtime_error("HMAC-SHA256 could not be computed.");
  mac.resize(length);
  return mac;
}

std::string Pbkdf2HmacSha256(std::string_view secret, std::string_view salt,
                             std::uint32_t iterations, std::size_t length) {
  std::string key(length, '\0');
  // Every bound is checked before any cast to int, and short-circuiting keeps PKCS5_PBKDF2_HMAC
  // from running once one fails; it returns 1 on success.
  if (iterations == 0 || length == 0 || iterations > INT_MAX || secret.size() > INT_MAX ||
      salt.size() > INT_MAX || length > INT_MAX ||
      PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                        static_cast<int>(length),
                        reinterpret_cast<unsigned char*>(key.data())) != 1)
    throw std::runtime_error("PBKDF2-HMAC-SHA256 could not be computed.");
  return key;
}

struct Sha256Hasher::State {
  SHA256_CTX context;
};

Sha256Hasher::Sha256Hasher() : state_(std::make_unique<State>()) {
  SHA256_Init(&state_->context);
}

Sha256Hasher::~Sha256Hasher() = default;

void Sha256Hasher::Update(std::string_view data) {
  SHA256_Update(&state_->context, data.data(), data.size());
}

std::string Sha256Hasher::Finish() {
  std::string digest(SHA256_DIGEST_LENGTH, '\0');
  SHA256_Final(reinterpret_cast<unsigned char*>(digest.data()), &state_->context);
  // Restarting the context lets the same hasher begin the next digest without being rebuilt.
  SHA256_Init(&state_->context);
  return digest;
}

void Sha256OfCounters(std::string_view prefix, std::uint64_t first, std::size_t count,
                      unsigned char* out) {
  SHA256_CTX with_prefix;
  SHA256_Init(&with_prefix);
  // The prefix is absorbed once; each counter then starts from a copy of this context.
  SHA256_Update(&with_prefix, prefix.data(), prefix.size());
  unsigned char counter[8];
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t value = first + i;
    // Big-endian counter: the value 258 becomes 00 00 00 00 00 00 01 02.
    for (int b = 0; b < 8; ++b) counter[b] = static_cast<unsigned char>(value >> (56 - 8 * b));
    // A plain struct copy, so the prefix is not hashed again and nothing is allocated.
    SHA256_CTX context = with_prefix;
    SHA256_Update(&context, counter, sizeof counter);
    // Digest i lands at byte 32 * i of out, so out must hold 32 * count bytes.
    SHA256_Final(out + 32 * i, &context);
  }
}

}  // namespace orvanta::platform
