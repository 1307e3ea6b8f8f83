// The sealed backup file (".tvnbkp"): a packed archive text encrypted and
// authenticated under a passphrase. Pure functions, safe on any thread.
//
// Stored format, version 1. Archives written by other programs that follow
// it open here and ours open there, so nothing below ever changes meaning; a
// different construction needs a new header.
//
//   One line of ASCII, no line break, pieces in this order:
//     "TVNBKP1|"                    header, 8 characters, bar included
//     salt                          16 bytes as 32 lower-case hex digits
//     "|"
//     IV                            16 bytes as 32 lower-case hex digits
//     "|"
//     MAC                           32 bytes as 64 lower-case hex digits
//     "|"
//     ciphertext                    standard base64 with "=" fill; as many
//                                   bytes as the plaintext (may be empty)
//
//   Keys, derived per file, never stored (|| joins bytes, SHA = SHA-256):
//     K0      = SHA("TVNBKP-ENC|" || passphrase || salt)
//     K(i+1)  = SHA(K(i) || passphrase || salt)      for i = 0 .. 4095
//     enc key = K4096                                (4097 hashes in all)
//     mac key = SHA("TVNBKP-MAC|" || enc key || salt)
//   The passphrase enters as its UTF-8 bytes.
//
//   Keystream: block c (c = 0, 1, ...) is SHA(enc key || IV || c as 8 bytes,
//   most significant first); byte i of block c is XOR-ed into byte 32c + i.
//   The same operation encrypts and decrypts.
//
//   MAC: HMAC-SHA256 under the mac key over "TVNBKP1|" || salt || IV ||
//   ciphertext (raw bytes), written as lower-case hex. Nothing decrypted is
//   used before it has been checked.
//
// Readers trim the text, accept hex digits of either case, and skip
// characters outside the base64 alphabet in the ciphertext.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "backup/keystream_pump.h"
#include "base/byte_encoding.h"
#include "platform/crypto.h"

namespace orvanta::backup {

inline constexpr std::string_view kSealedBackupHeader = "TVNBKP1|";
inline constexpr std::string_view kBackupEncryptionLabel = "TVNBKP-ENC|";
inline constexpr std::string_view kBackupMacLabel = "TVNBKP-MAC|";
inline constexpr std::size_t kBackupSaltBytes = 16;
inline constexpr std::size_t kBackupIvBytes = 16;
// Hash rounds after the first in the key derivation: part of the format.
inline constexpr int kBackupKeyRounds = 4096;
// Where the MAC's 64 digits stand in the sealed text.
inline constexpr std::size_t kSealedMacOffset = 8 + 32 + 1 + 32 + 1;

struct BackupKeys {
  std::string encryption_key;  // 32 bytes
  std::string mac_key;         // 32 bytes
};

BackupKeys DeriveBackupKeys(std::string_view passphrase, std::string_view salt);

// data XOR-ed with the keystream of key and iv: encrypts and decrypts.
std::string BackupKeystream(std::string_view key, std::string_view iv, std::string_view data);

// 64 lower-case hex digits.
std::string BackupMac(std::string_view mac_key, std::string_view salt, std::string_view iv,
                      std::string_view ciphertext);

// Bytes read in pieces: a file, a text in memory, or the plaintext of a
// sealed backup being opened.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes into `buffer`; 0 only at the end (or after a failure).
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
  // Whether reading stopped on an error rather than at the end.
  virtual bool Failed() const { return false; }
};

class TextSource : public ByteSource {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}
  std::size_t Read(char* buffer, std::size_t size) override;

 private:
  std::string_view text_;
};

// HMAC-SHA256 over data that arrives in pieces.
class HmacSha256Stream {
 public:
  explicit HmacSha256Stream(std::string_view key);
  void Update(std::string_view data) { inner_.Update(data); }
  std::string Finish();  // 32 bytes

 private:
  std::string outer_pad_;
  platform::Sha256Hasher inner_;
};

// Seals plaintext as it arrives. The sealed text begins with Front() (the
// MAC's place filled with zeros); Add appends the base64 of the ciphertext as
// the plaintext comes; Finish appends the last digits and answers the MAC's
// 64 digits, which then go at kSealedMacOffset. Keys are derived once, by
// the constructor; the keystream is computed ahead on worker threads when
// `expected_plaintext` says the archive is large.
class BackupSealer {
 public:
  BackupSealer(std::string_view passphrase, std::string_view salt, std::string_view iv,
               std::uint64_t expected_plaintext);

  std::string Front() const;
  void Add(std::string_view plaintext, std::string& sealed_text);
  std::string Finish(std::string& sealed_text);

 private:
  std::string salt_;
  std::string iv_;
  BackupKeys keys_;
  KeystreamPump keystream_;
  HmacSha256Stream mac_;
  Base64Encoder encoder_;
  std::string work_;
};

// Opens a sealed text read from `sealed`: Open reads its front and derives
// the keys; Read then gives the plaintext while the rest is read, decoded
// and fed to the MAC; Verify reads whatever is left and answers whether the
// MAC matches. Until Verify has said yes, the plaintext must be treated as
// untrusted and nothing made from it kept. Failures set the same
// user-facing messages as DecryptBackup.
class BackupUnsealer : public ByteSource {
 public:
  BackupUnsealer() = default;
  bool Open(ByteSource& sealed, std::string_view passphrase, std::uint64_t expected_size,
            std::string& error);
  std::size_t Read(char* buffer, std::size_t size) override;
  bool Failed() const override { return failed_; }
  bool Verify(std::string& error);

 private:
  bool Refill();

  ByteSource* sealed_ = nullptr;
  std::string salt_;
  std::string iv_;
  std::string mac_text_;
  std::unique_ptr<KeystreamPump> keystream_;
  std::unique_ptr<HmacSha256Stream> mac_;
  Base64Decoder decoder_;
  std::string text_;       // sealed text read but not yet decoded
  std::string plaintext_;  // decoded and decrypted, not yet read
  std::size_t plaintext_at_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

// The sealed text of plaintext under passphrase, with a fresh salt and IV
// from the operating system's random source. The passphrase arrives trimmed
// and long enough; the callers check it.
std::string EncryptBackup(std::string_view plaintext, std::string_view passphrase);

// EncryptBackup with a given salt and IV (16 bytes each). For EncryptBackup
// and for tests that pin the format; a salt or IV used twice under one
// passphrase gives the same keystream twice, so real seals never call it.
std::string SealBackupWith(std::string_view plaintext, std::string_view passphrase,
                           std::string_view salt, std::string_view iv);

// Opens a sealed text. On success the plaintext is set and true returned; on
// failure the user-facing message is set and plaintext left untouched. A
// wrong passphrase and a changed file give the same message.
bool DecryptBackup(std::string_view sealed, std::string_view passphrase, std::string& plaintext,
                   std::string& error);

}  // namespace orvanta::backup
