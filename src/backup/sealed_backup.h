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
//   ciphertext (raw bytes), written as lower-case hex. It is checked before
//   anything is decrypted.
//
// Readers trim the text, accept hex digits of either case, and skip
// characters outside the base64 alphabet in the ciphertext.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvanta::backup {

inline constexpr std::string_view kSealedBackupHeader = "TVNBKP1|";
inline constexpr std::string_view kBackupEncryptionLabel = "TVNBKP-ENC|";
inline constexpr std::string_view kBackupMacLabel = "TVNBKP-MAC|";
inline constexpr std::size_t kBackupSaltBytes = 16;
inline constexpr std::size_t kBackupIvBytes = 16;
// Hash rounds after the first in the key derivation: part of the format.
inline constexpr int kBackupKeyRounds = 4096;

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
