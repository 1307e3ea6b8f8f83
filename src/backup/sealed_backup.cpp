#include "backup/sealed_backup.h"

#include <cstdint>
#include <stdexcept>

#include "base/byte_encoding.h"
#include "base/text_util.h"
#include "platform/crypto.h"

namespace orvanta::backup {
namespace {

constexpr std::size_t kDigestBytes = 32;

std::string Joined(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  std::string out;
  out.reserve(size);
  for (const std::string_view part : parts) out += part;
  return out;
}

}  // namespace

BackupKeys DeriveBackupKeys(std::string_view passphrase, std::string_view salt) {
  std::string key = platform::Sha256(Joined({kBackupEncryptionLabel, passphrase, salt}));
  for (int round = 0; round < kBackupKeyRounds; ++round)
    key = platform::Sha256(Joined({key, passphrase, salt}));
  BackupKeys keys;
  keys.mac_key = platform::Sha256(Joined({kBackupMacLabel, key, salt}));
  keys.encryption_key = std::move(key);
  return keys;
}

std::string BackupKeystream(std::string_view key, std::string_view iv, std::string_view data) {
  std::string block_input = Joined({key, iv, std::string(8, '\0')});
  const std::size_t counter_at = block_input.size() - 8;
  std::string out(data);
  for (std::size_t start = 0, counter = 0; start < out.size(); start += kDigestBytes, ++counter) {
    for (std::size_t b = 0; b < 8; ++b)
      block_input[counter_at + b] =
          static_cast<char>((static_cast<std::uint64_t>(counter) >> (56 - 8 * b)) & 0xFF);
    const std::string block = platform::Sha256(block_input);
    for (std::size_t i = 0; i < kDigestBytes && start + i < out.size(); ++i)
      out[start + i] = static_cast<char>(out[start + i] ^ block[i]);
  }
  return out;
}

std::string BackupMac(std::string_view mac_key, std::string_view salt, std::string_view iv,
                      std::string_view ciphertext) {
  return HexEncode(
      platform::HmacSha256(mac_key, Joined({kSealedBackupHeader, salt, iv, ciphertext})));
}

std::string SealBackupWith(std::string_view plaintext, std::string_view passphrase,
                           std::string_view salt, std::string_view iv) {
  if (salt.size() != kBackupSaltBytes || iv.size() != kBackupIvBytes)
    throw std::invalid_argument("A backup salt and IV are 16 bytes each.");
  const BackupKeys keys = DeriveBackupKeys(passphrase, salt);
  const std::string ciphertext = BackupKeystream(keys.encryption_key, iv, plaintext);
  return Joined({kSealedBackupHeader, HexEncode(salt), "|", HexEncode(iv), "|",
                 BackupMac(keys.mac_key, salt, iv, ciphertext), "|",
                 Base64EncodeBytes(ciphertext)});
}

std::string EncryptBackup(std::string_view plaintext, std::string_view passphrase) {
  const std::string salt = platform::SecureRandomBytes(kBackupSaltBytes);
  const std::string iv = platform::SecureRandomBytes(kBackupIvBytes);
  return SealBackupWith(plaintext, passphrase, salt, iv);
}

bool DecryptBackup(std::string_view sealed, std::string_view passphrase, std::string& plaintext,
                   std::string& error) {
  const std::string text = Trim(sealed);
  if (!text.starts_with(kSealedBackupHeader)) {
    error = "This file is not a valid Tavuni backup copy.";
    return false;
  }
  const std::size_t bar1 = text.find('|', kSealedBackupHeader.size());
  const std::size_t bar2 = bar1 == std::string::npos ? bar1 : text.find('|', bar1 + 1);
  const std::size_t bar3 = bar2 == std::string::npos ? bar2 : text.find('|', bar2 + 1);
  if (bar3 == std::string::npos) {
    error = "This backup file appears incomplete.";
    return false;
  }
  const std::string_view whole = text;
  const std::size_t salt_at = kSealedBackupHeader.size();
  const std::string_view salt_text = whole.substr(salt_at, bar1 - salt_at);
  const std::string_view iv_text = whole.substr(bar1 + 1, bar2 - bar1 - 1);
  const std::string_view mac_text = whole.substr(bar2 + 1, bar3 - bar2 - 1);
  const std::string_view base64_text = whole.substr(bar3 + 1);

  std::string salt;
  std::string iv;
  std::string ciphertext;
  if (salt_text.size() != kBackupSaltBytes * 2 || iv_text.size() != kBackupIvBytes * 2 ||
      mac_text.size() != kDigestBytes * 2 || !HexDecode(salt_text, salt) ||
      !HexDecode(iv_text, iv) || !Base64DecodeText(base64_text, ciphertext)) {
    error = "This backup file appears damaged or incomplete.";
    return false;
  }
  const BackupKeys keys = DeriveBackupKeys(passphrase, salt);
  if (!SameHexDigest(mac_text, BackupMac(keys.mac_key, salt, iv, ciphertext))) {
    error = "Incorrect backup password or damaged backup file.";
    return false;
  }
  plaintext = BackupKeystream(keys.encryption_key, iv, ciphertext);
  return true;
}

}  // namespace orvanta::backup
