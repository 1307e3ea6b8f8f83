/*
 * Seals secrets with AES-256-GCM under a per-user 32-byte key kept in a file. ProtectSecret makes
 * the key on first use through UserKey(true), while OpenSecret only reads it through
 * UserKey(false), so opening never writes to disk. A sealed value is the prefix followed by base64
 * of nonce, ciphertext and tag, in that order.
 */
#include "platform/secret_store.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "base/byte_encoding.h"
#include "platform/crypto.h"
#include "platform/environment.h"

namespace orvanta::platform {
namespace {

constexpr std::string_view kPrefix = "enc:v1:";
// These are the sizes of an AES-256 key, a GCM nonce and a full-length GCM tag. ReadKey accepts
// only a key file of exactly kKeySize bytes.
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

unsigned char* Bytes(std::string& text) {
  return reinterpret_cast<unsigned char*>(text.data());
}
const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// A folder of this user's own: made with mode 0700 when missing. An existing
// folder is left as it is (it may be the user's ~/.config).
bool EnsurePrivateFolder(const std::filesystem::path& folder) {
  // mkdir's mode is reduced by the umask, so chmod sets exactly 0700 on a folder that was just
  // made.
  if (::mkdir(folder.c_str(), 0700) == 0) return ::chmod(folder.c_str(), 0700) == 0;
  struct stat info {};
  // Reached when mkdir failed: only an existing directory counts, and errno is tested before stat
  // can change it.
  return errno == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The key, when the file holds exactly one; false when it is missing or
// unusable.
bool ReadKey(const std::filesystem::path& file, std::string& key) {
  // With O_NOFOLLOW, a symbolic link at the key's place fails to open rather than being read
  // through.
  FileDescriptor handle{::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  if (handle.fd < 0) return false;
  struct stat info {};
  if (::fstat(handle.fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size != static_cast<off_t>(kKeySize))
    return false;
  std::string bytes(kKeySize, '\0');
  std::size_t done = 0;
  while (done < kKeySize) {
    const ssize_t got = ::read(handle.fd, bytes.data() + done, kKeySize - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  key = std::move(bytes);
  return true;
}

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// The user's key, made on first need. A new key is written whole to a
// private file of its own and then linked into place, so that a reader
// never sees half a key and two processes starting at once agree on one.
std::string UserKey(bool create) {
  const std::filesystem::path file = SecretKeyFile();
  if (file.empty()) throw std::runtime_error("No folder for the secret key (HOME is not set).");
  std::string key;
  if (ReadKey(file, key)) return key;
  if (!create) return {};
  const std::filesystem::path folder = file.parent_path();
  // Both the orvanta folder and its parent are ensured, e.g. $HOME/.config and then
  // $HOME/.config/orvanta when XDG_CONFIG_HOME is unset.
  if (!EnsurePrivateFolder(folder.parent_path()) || !EnsurePrivateFolder(folder))
    throw std::runtime_error("The secret key's folder could not be made.");
  // mkstemp fills in the XXXXXX and creates the file exclusively, so each process writes a
  // temporary of its own beside the final name.
  std::string temporary = (folder / "secret.key.XXXXXX").string();
  FileDescriptor handle{::mkstemp(temporary.data())};
  if (handle.fd < 0) throw std::runtime_error("The secret key could not be written.");
  const std::string fresh = SecureRandomBytes(kKeySize);
  const bool written =
      ::fchmod(handle.fd, 0600) == 0 && WriteAll(handle.fd, fresh) && ::fsync(handle.fd) == 0;
  // Unlike rename, link fails with EEXIST when the key file already exists, so the first process
  // to link wins and no key is ever replaced.
  const bool linked = written && ::link(temporary.c_str(), file.c_str()) == 0;
  // errno is saved here because the following unlink may change it.
  const int link_error = errno;
  ::unlink(temporary.c_str());
  if (linked) return fresh;
  // Another process made the key first: use theirs.
  if (written && link_error == EEXIST && ReadKey(file, key)) return key;
  throw std::runtime_error("The secret key could not be written.");
}

}  // namespace

std::filesystem::path SecretKeyFile() {
  const std::string config = EnvironmentValue("XDG_CONFIG_HOME");
  std::filesystem::path base;
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the convention says.
  if (config.starts_with('/')) {
    base = config;
  } else {
    const std::string home = EnvironmentValue("HOME");
    // Without an absolute HOME the path is empty, and UserKey turns that into an error.
    if (!home.starts_with('/')) return {};
    base = std::filesystem::path(home) / ".config";
  }
  return base / "orvanta" / "secret.key";
}

std::string ProtectSecret(std::string_view clear) {
  if (clear.empty()) return {};
  // OpenSSL takes lengths as int, and the tag is counted in the sealed size.
  if (clear.size() > INT_MAX - kTagSize) throw std::runtime_error("The secret is too long.");
  const std::string key = UserKey(true);
  const std::string nonce = SecureRandomBytes(kNonceSize);
  // The layout is nonce|ciphertext|tag, and GCM adds no padding. A 5-byte secret therefore seals
  // to 12+5+16 = 33 bytes, which is 44 base64 characters after the prefix.
  std::string sealed(kNonceSize + clear.size() + kTagSize, '\0');
  sealed.replace(0, kNonceSize, nonce);
  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  int final_length = 0;
  if (!context ||
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, Bytes(std::string_view(key)),
                         Bytes(std::string_view(nonce))) != 1 ||
      EVP_EncryptUpdate(context.get(), Bytes(sealed) + kNonceSize, &length, Bytes(clear),
                        static_cast<int>(clear.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), Bytes(sealed) + kNonceSize + length, &final_length) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          Bytes(sealed) + kNonceSize + clear.size()) != 1)
    throw std::runtime_error("The secret could not be sealed.");
  return std::string(kPrefix) + Base64EncodeBytes(sealed);
}

std::string OpenSecret(std::string_view stored) {
  if (!IsProtectedSecret(stored)) return std::string(stored);
  // A value with the other system's prefix opens as empty here.
  if (!stored.starts_with(kPrefix)) return {};
  std::string sealed;
  // Anything shorter than 28 bytes, a nonce plus a tag, cannot be a sealed value.
  if (!Base64DecodeText(stored.substr(kPrefix.size()), sealed) ||
      sealed.size() < kNonceSize + kTagSize || sealed.size() > INT_MAX)
    return {};
  std::string key;
  try {
    // Opening never makes a key. A missing key file gives an empty key and a missing HOME an
    // exception; both lead to an empty result.
    key = UserKey(false);
  } catch (const std::exception&) {
    return {};
  }
  if (key.empty()) return {};
  const std::size_t text_size = sealed.size() - kNonceSize - kTagSize;
  std::string clear(text_size, '\0');
  std::string tag = sealed.substr(kNonceSize + text_size);
  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  int final_length = 0;
  // An empty secret is never sealed, so an empty ciphertext is a forgery.
  if (text_size == 0 || !context ||
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, Bytes(std::string_view(key)),
                         Bytes(std::string_view(sealed))) != 1 ||
      EVP_DecryptUpdate(context.get(), Bytes(clear), &length,
                        Bytes(std::string_view(sealed)) + kNonceSize,
                        static_cast<int>(text_size)) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                          tag.data()) != 1 ||
      EVP_DecryptFinal_ex(context.get(), Bytes(clear) + length, &final_length) != 1)
    return {};
  return clear;
}

}  // namespace orvanta::platform
