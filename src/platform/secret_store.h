// Secrets at rest: small values (keys, tokens, passwords) sealed for the
// current user before they are written to a settings file, and opened again
// when read. Only this user on this machine can open what it sealed.
//
//   POSIX    "enc:v1:" + base64(12-byte nonce | AES-256-GCM ciphertext |
//            16-byte tag) under a 32-byte key of the user's own, kept in
//            $XDG_CONFIG_HOME/orvanta/secret.key (else
//            $HOME/.config/orvanta/secret.key), mode 0600 in folders of
//            mode 0700, made on first need.
//   Windows  "dpapi:v1:" + base64 of the per-user data protection blob.
//
// A stored value with neither prefix is clear text from a file written
// before secrets were sealed: it opens as itself, and the next save seals it.
// A value sealed by the other system (a settings file carried across) is
// still a sealed value: it opens as "".
// All functions are safe to call from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orvanta::platform {

// `clear` sealed for this user; "" stays "". Throws std::runtime_error when it
// cannot be sealed (no key can be made, the system refuses): a secret is
// never written unsealed in its place.
std::string ProtectSecret(std::string_view clear);

// The clear value of a stored value: a sealed value opened, a value without
// a seal prefix as it is. A sealed value that cannot be opened (its key is
// gone, it was changed) gives "", never its sealed text. Never throws.
std::string OpenSecret(std::string_view stored);

// Whether `stored` carries a seal prefix (either system's).
bool IsProtectedSecret(std::string_view stored);

// Whether `stored` is sealed but cannot be opened here: its key is gone, or
// it was sealed for another account, computer or system. Such a value must
// be kept as it is, never replaced with nothing.
bool IsUnopenableSecret(std::string_view stored);

// The file that holds this user's key; empty where the system keeps the key
// itself (Windows).
std::filesystem::path SecretKeyFile();

}  // namespace orvanta::platform
