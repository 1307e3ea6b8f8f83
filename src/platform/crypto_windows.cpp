/*
 * Implements crypto.h with Windows CNG. The plain SHA-256 and HMAC-SHA256 providers are opened
 * once per process and shared. One-shot digests create and destroy a hash object for each call.
 * The incremental hasher and the counter hashing keep one reusable object that resets after each
 * finish. Inputs are fed in chunks because CNG lengths are ULONG, and every failure surfaces as
 * std::runtime_error.
 */
#include "platform/crypto.h"

// Windows headers in the order they need: winsock2.h, windows.h, then the rest.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace orvanta::platform {

namespace {

constexpr size_t kDigestSize = 32;
// The largest piece passed to one CNG call (2^30 bytes), inside ULONG's range; a 3 GiB input goes
// in three calls.
constexpr ULONG kMaxChunk = 1u << 30;

bool Succeeded(NTSTATUS status) {
  // NTSTATUS success and informational codes are non-negative; warnings and errors are negative.
  return status >= 0;
}

// One provider per kind for the life of the process; CNG providers may be
// shared by any number of threads.
BCRYPT_ALG_HANDLE Provider(bool hmac) {
  // Function-local statics are initialised once even when first calls race; a failed open leaves
  // null for the rest of the process, which callers turn into an exception.
  static const BCRYPT_ALG_HANDLE plain = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    return Succeeded(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0))
               ? h
               : nullptr;
  }();
  static const BCRYPT_ALG_HANDLE keyed = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    return Succeeded(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                 BCRYPT_ALG_HANDLE_HMAC_FLAG))
               ? h
               : nullptr;
  }();
  return hmac ? keyed : plain;
}

// CNG declares its input buffers as non-const PUCHAR, so the const is cast away to pass them.
PUCHAR Bytes(std::string_view data) {
  return reinterpret_cast<PUCHAR>(const_cast<char*>(data.data()));
}

std::string Digest(std::string_view key, std::string_view data, bool hmac) {
  const BCRYPT_ALG_HANDLE provider = Provider(hmac);
  BCRYPT_HASH_HANDLE hash = nullptr;
  // The key length is checked before its ULONG cast; plain SHA-256 passes no key, and no hash
  // object exists yet when this throws.
  if (provider == nullptr || key.size() > kMaxChunk ||
      !Succeeded(BCryptCreateHash(provider, &hash, nullptr, 0, hmac ? Bytes(key) : nullptr,
                                  static_cast<ULONG>(key.size()), 0)))
    throw std::runtime_error(hmac ? "HMAC-SHA256 could not be computed."
                                  : "SHA-256 could not be computed.");
  bool ok = true;
  // An empty input skips the loop and gives the digest of nothing; a failed chunk stops the loop
  // with ok false.
  for (size_t done = 0; ok && done < data.size();) {
    const auto chunk = static_cast<ULONG>(std::min<size_t>(data.size() - done, kMaxChunk));
    ok = Succeeded(BCryptHashData(hash, Bytes(data.substr(done)), chunk, 0));
    done += chunk;
  }
  std::string digest(kDigestSize, '\0');
  ok = ok && Succeeded(BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(digest.data()),
                                        static_cast<ULONG>(digest.size()), 0));
  // Destroyed before the failure check, so the hash object is released on both paths.
  BCryptDestroyHash(hash);
  if (!ok)
    throw std::runtime_error(hmac ? "HMAC-SHA256 could not be computed."
                                  : "SHA-256 could not be computed.");
  return digest;
}

// A hash object of the plain provider, made to be reused after each finish.
BCRYPT_HASH_HANDLE ReusableHash() {
  BCRYPT_HASH_HANDLE hash = nullptr;
  // With BCRYPT_HASH_REUSABLE_FLAG, finishing returns the object to its starting state, ready for
  // a new digest.
  if (Provider(false) == nullptr ||
      !Succeeded(BCryptCreateHash(Provider(false), &hash, nullptr, 0, nullptr, 0,
                                  BCRYPT_HASH_REUSABLE_FLAG)))
    throw std::runtime_error("SHA-256 could not be computed.");
  return hash;
}

void HashInto(BCRYPT_HASH_HANDLE hash, std::string_view data) {
  for (size_t done = 0; done < data.size();) {
    const auto chunk = static_cast<ULONG>(std::min<size_t>(data.size() - done, kMaxChunk));
    if (!Succeeded(BCryptHashData(hash, Bytes(data.substr(done)), chunk, 0)))
      throw std::runtime_error("SHA-256 could not be computed.");
    done += chunk;
  }
}

void FinishInto(BCRYPT_HASH_HANDLE hash, unsigned char* digest) {
  if (!Succeeded(BCryptFinishHash(hash, digest, static_cast<ULONG>(kDigestSize), 0)))
    throw std::runtime_error("SHA-256 could not be computed.");
}

}  // namespace

struct Sha256Hasher::State {
  // Created in the member initialiser, so a CNG failure throws out of the Sha256Hasher
  // constructor.
  BCRYPT_HASH_HANDLE hash = ReusableHash();
  ~State() { BCryptDestroyHash(hash); }
};

Sha256Hasher::Sha256Hasher() : state_(std::make_unique<State>()) {}

Sha256Hasher::~Sha256Hasher() = default;

void Sha256Hasher::Update(std::string_view data) {
  HashInto(state_->hash, data);
}

std::string Sha256Hasher::Finish() {
  std::string digest(kDigestSize, '\0');
  FinishInto(state_->hash, reinterpret_cast<unsigned char*>(digest.data()));
  return digest;
}

void Sha256OfCounters(std::string_view prefix, std::uint64_t first, std::size_t count,
                      unsigned char* out) {
  // One hash object for every counter, destroyed by the unique_ptr even when hashing throws.
  const std::unique_ptr<void, decltype(&BCryptDestroyHash)> hash(ReusableHash(),
                                                                 &BCryptDestroyHash);
  char counter[8];
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t value = first + i;
    for (int b = 0; b < 8; ++b) counter[b] = static_cast<char>(value >> (56 - 8 * b));
    // The prefix is hashed again for each counter, since every finish resets the object.
    HashInto(hash.get(), prefix);
    HashInto(hash.get(), std::string_view(counter, sizeof counter));
    FinishInto(hash.get(), out + kDigestSize * i);
  }
}

std::string SecureRandomBytes(std::size_t n) {
  std::string out(n, '\0');
  for (size_t done = 0; done < n;) {
    // Chunks of at most 2^30 bytes; a null algorithm handle with BCRYPT_USE_SYSTEM_PREFERRED_RNG
    // selects the system's preferred generator.
    const auto chunk = static_cast<ULONG>(std::min<size_t>(n - done, kMaxChunk));
    if (!Succeeded(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data() + done), chunk,
                                   BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      throw std::runtime_error("The system's random source could not be read.");
    done += chunk;
  }
  return out;
}

std::string Sha256(std::string_view data) {
  return Digest({}, data, false);
}

std::string HmacSha256(std::string_view key, std::string_view data) {
  return Digest(key, data, true);
}

std::string Pbkdf2HmacSha256(std::string_view secret, std::string_view salt,
                             std::uint32_t iterations, std::size_t length) {
  std::string key(length, '\0');
  // The keyed provider: PBKDF2 runs HMAC over the provider's hash.
  const BCRYPT_ALG_HANDLE provider = Provider(true);
  // Zero iterations or length, and any size above 2^30, are refused before the ULONG casts.
  if (provider == nullptr || iterations == 0 || length == 0 || secret.size() > kMaxChunk ||
      salt.size() > kMaxChunk || length > kMaxChunk ||
      !Succeeded(BCryptDeriveKeyPBKDF2(provider, Bytes(secret), static_cast<ULONG>(secret.size()),
                                       Bytes(salt), static_cast<ULONG>(salt.size()), iterations,
                                       reinterpret_cast<PUCHAR>(key.data()),
                                       static_cast<ULONG>(length), 0)))
    throw std::runtime_error("PBKDF2-HMAC-SHA256 could not be computed.");
  return key;
}

}  // namespace orvanta::platform
