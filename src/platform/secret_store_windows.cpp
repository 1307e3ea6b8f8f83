/*
 * Seals secrets with the per-user data protection API and stores the returned blob in base64
 * behind the "dpapi:v1:" prefix; there is no key file, so SecretKeyFile is empty.
 */
#include "platform/secret_store.h"

// Windows headers in the order they need: windows.h, then the rest.
// clang-format off
#include <windows.h>
#include <dpapi.h>
// clang-format on

#include <climits>
#include <stdexcept>

#include "base/byte_encoding.h"

namespace orvanta::platform {
namespace {

constexpr std::string_view kPrefix = "dpapi:v1:";

// The blob the data protection API hands back, freed with LocalFree.
struct LocalBlob {
  // Owns the output buffer of CryptProtectData or CryptUnprotectData and frees it with LocalFree
  // on every return path.
  DATA_BLOB blob{0, nullptr};
  ~LocalBlob() {
    if (blob.pbData != nullptr) LocalFree(blob.pbData);
  }
  std::string Bytes() const {
    return std::string(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
  }
};

DATA_BLOB InputBlob(std::string_view bytes) {
  return DATA_BLOB{static_cast<DWORD>(bytes.size()),
                   reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

}  // namespace

std::filesystem::path SecretKeyFile() {
  return {};
}

std::string ProtectSecret(std::string_view clear) {
  if (clear.empty()) return {};
  // DATA_BLOB holds its size in a DWORD, and lengths above INT_MAX are refused before the cast.
  if (clear.size() > INT_MAX) throw std::runtime_error("The secret is too long.");
  DATA_BLOB input = InputBlob(clear);
  LocalBlob sealed;
  // CRYPTPROTECT_UI_FORBIDDEN makes the call fail rather than show a prompt.
  if (!CryptProtectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                        &sealed.blob))
    throw std::runtime_error("The secret could not be sealed.");
  return std::string(kPrefix) + Base64EncodeBytes(sealed.Bytes());
}

std::string OpenSecret(std::string_view stored) {
  if (!IsProtectedSecret(stored)) return std::string(stored);
  if (!stored.starts_with(kPrefix)) return {};
  std::string sealed;
  // An empty or undecodable blob opens as empty without calling the API.
  if (!Base64DecodeText(stored.substr(kPrefix.size()), sealed) || sealed.empty() ||
      sealed.size() > INT_MAX)
    return {};
  DATA_BLOB input = InputBlob(sealed);
  LocalBlob clear;
  if (!CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &clear.blob))
    return {};
  return clear.Bytes();
}

}  // namespace orvanta::platform
