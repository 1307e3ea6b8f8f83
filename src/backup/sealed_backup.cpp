/*
 * Implements the sealed backup format: key derivation, keystream and MAC helpers, a streaming
 * sealer and a streaming unsealer, with one-shot wrappers over each. Sealing XORs the plaintext
 * with the keystream, feeds the ciphertext to an HMAC and appends its base64, then writes the
 * MAC's hex over the zero placeholder in the front. Unsealing parses the front and derives the
 * same keys. As the base64 is decoded, each ciphertext piece goes to the HMAC before it is
 * decrypted. Callers run Open, then Read until it gives 0, then Verify, and trust the plaintext
 * only when Verify succeeds.
 */
#include "backup/sealed_backup.h"

#include <algorithm>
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
  // The label, passphrase and salt give the first hash; the 4096 rounds after it make 4097 hashes
  // in all.
  std::string key = platform::Sha256(Joined({kBackupEncryptionLabel, passphrase, salt}));
  for (int round = 0; round < kBackupKeyRounds; ++round)
    key = platform::Sha256(Joined({key, passphrase, salt}));
  BackupKeys keys;
  // The MAC key is taken from the finished encryption key before that key is moved out.
  keys.mac_key = platform::Sha256(Joined({kBackupMacLabel, key, salt}));
  keys.encryption_key = std::move(key);
  return keys;
}

std::string BackupKeystream(std::string_view key, std::string_view iv, std::string_view data) {
  std::string out(data);
  // The temporary pump starts workers for inputs of 4 MiB or more and joins them when it is
  // destroyed at the end of this statement.
  KeystreamPump(key, iv, out.size()).Apply(out.data(), out.size());
  return out;
}

std::string BackupMac(std::string_view mac_key, std::string_view salt, std::string_view iv,
                      std::string_view ciphertext) {
  return HexEncode(
      platform::HmacSha256(mac_key, Joined({kSealedBackupHeader, salt, iv, ciphertext})));
}

std::size_t TextSource::Read(char* buffer, std::size_t size) {
  const std::size_t take = std::min(size, text_.size());
  std::copy_n(text_.data(), take, buffer);
  text_.remove_prefix(take);
  return take;
}

HmacSha256Stream::HmacSha256Stream(std::string_view key) {
  constexpr std::size_t kBlock = 64;
  // A key over 64 bytes is replaced by its 32-byte hash, and either one is then padded with zeros
  // to a 64-byte block.
  std::string block = key.size() > kBlock ? platform::Sha256(key) : std::string(key);
  block.resize(kBlock, '\0');
  std::string inner_pad(kBlock, '\0');
  outer_pad_.assign(kBlock, '\0');
  for (std::size_t i = 0; i < kBlock; ++i) {
    inner_pad[i] = static_cast<char>(block[i] ^ 0x36);
    outer_pad_[i] = static_cast<char>(block[i] ^ 0x5c);
  }
  inner_.Update(inner_pad);
}

std::string HmacSha256Stream::Finish() {
  const std::string inner = inner_.Finish();
  platform::Sha256Hasher outer;
  outer.Update(outer_pad_);
  outer.Update(inner);
  return outer.Finish();
}

namespace {

// Plaintext passes through the sealer in pieces of this size.
constexpr std::size_t kPiece = 256 * 1024;

void CheckSaltAndIv(std::string_view salt, std::string_view iv) {
  if (salt.size() != kBackupSaltBytes || iv.size() != kBackupIvBytes)
    throw std::invalid_argument("A backup salt and IV are 16 bytes each.");
}

}  // namespace

BackupSealer::BackupSealer(std::string_view passphrase, std::string_view salt, std::string_view iv,
                           std::uint64_t expected_plaintext)
    : salt_((CheckSaltAndIv(salt, iv), salt)),
      iv_(iv),
      keys_(DeriveBackupKeys(passphrase, salt)),
      keystream_(keys_.encryption_key, iv, expected_plaintext),
      mac_(keys_.mac_key) {
  mac_.Update(kSealedBackupHeader);
  mac_.Update(salt_);
  mac_.Update(iv_);
}

std::string BackupSealer::Front() const {
  // 8 + 32 + 1 + 32 + 1 + 64 + 1 = 139 characters, with the zeros starting at offset 74.
  return Joined({kSealedBackupHeader, HexEncode(salt_), "|", HexEncode(iv_), "|",
                 std::string(kDigestBytes * 2, '0'), "|"});
}

void BackupSealer::Add(std::string_view plaintext, std::string& sealed_text) {
  while (!plaintext.empty()) {
    const std::size_t take = std::min(plaintext.size(), kPiece);
    // Each piece is encrypted in the reused work_ buffer. The MAC sees the ciphertext, just as the
    // unsealer later feeds it.
    work_.assign(plaintext.data(), take);
    keystream_.Apply(work_.data(), work_.size());
    mac_.Update(work_);
    encoder_.Add(work_, sealed_text);
    plaintext.remove_prefix(take);
  }
}

std::string BackupSealer::Finish(std::string& sealed_text) {
  encoder_.Finish(sealed_text);
  return HexEncode(mac_.Finish());
}

std::string SealBackupWith(std::string_view plaintext, std::string_view passphrase,
                           std::string_view salt, std::string_view iv) {
  BackupSealer sealer(passphrase, salt, iv, plaintext.size());
  std::string sealed = sealer.Front();
  // Base64 gives four characters for every three bytes, rounded up: 10 bytes reserve 16
  // characters.
  sealed.reserve(sealed.size() + (plaintext.size() + 2) / 3 * 4);
  sealer.Add(plaintext, sealed);
  const std::string mac = sealer.Finish(sealed);
  sealed.replace(kSealedMacOffset, mac.size(), mac);
  return sealed;
}

std::string EncryptBackup(std::string_view plaintext, std::string_view passphrase) {
  const std::string salt = platform::SecureRandomBytes(kBackupSaltBytes);
  const std::string iv = platform::SecureRandomBytes(kBackupIvBytes);
  return SealBackupWith(plaintext, passphrase, salt, iv);
}

namespace {

constexpr std::string_view kNotABackup = "This file is not a valid Tavuni backup copy.";
constexpr std::string_view kIncomplete = "This backup file appears incomplete.";
constexpr std::string_view kDamaged = "This backup file appears damaged or incomplete.";
constexpr std::string_view kWrongPassword = "Incorrect backup password or damaged backup file.";
// The front of a sealed text is 139 characters; leading white space aside,
// the three bars must come within this many.
constexpr std::size_t kLongestFront = 4096;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

bool BackupUnsealer::Open(ByteSource& sealed, std::string_view passphrase,
                          std::uint64_t expected_size, std::string& error) {
  sealed_ = &sealed;
  // The front: white space, the header and three bars.
  std::string front;
  std::size_t bars = 0;
  char buffer[512];
  // Reads 512 bytes at a time. White space is skipped only while the front is still empty, and
  // bytes after the third bar go to text_ as the start of the ciphertext.
  while (bars < 3) {
    const std::size_t got = sealed.Read(buffer, sizeof buffer);
    if (got == 0) break;
    std::size_t i = 0;
    if (front.empty())
      while (i < got && IsSpace(buffer[i])) ++i;
    for (; i < got; ++i) {
      if (bars == 3) {
        text_.append(buffer + i, got - i);
        break;
      }
      front += buffer[i];
      // After the header's own bar the front is exactly 8 characters, not more, so only the three
      // bars after it are counted.
      if (buffer[i] == '|' && front.size() > kSealedBackupHeader.size()) ++bars;
    }
    if (front.size() > kLongestFront) break;
  }
  const std::string_view whole = front;
  // A wrong start is reported first, even when the text stopped short.
  if (!whole.starts_with(kSealedBackupHeader)) {
    error = kNotABackup;
    return false;
  }
  if (bars < 3) {
    // Too long without three bars counts as damaged; input that ended before them counts as
    // incomplete.
    error = front.size() > kLongestFront ? kDamaged : kIncomplete;
    return false;
  }
  const std::size_t salt_at = kSealedBackupHeader.size();
  const std::size_t bar1 = whole.find('|', salt_at);
  const std::size_t bar2 = whole.find('|', bar1 + 1);
  const std::size_t bar3 = whole.find('|', bar2 + 1);
  const std::string_view salt_text = whole.substr(salt_at, bar1 - salt_at);
  const std::string_view iv_text = whole.substr(bar1 + 1, bar2 - bar1 - 1);
  mac_text_ = whole.substr(bar2 + 1, bar3 - bar2 - 1);
  // The MAC digits are only length-checked here; Verify compares them as text.
  if (salt_text.size() != kBackupSaltBytes * 2 || iv_text.size() != kBackupIvBytes * 2 ||
      mac_text_.size() != kDigestBytes * 2 || !HexDecode(salt_text, salt_) ||
      !HexDecode(iv_text, iv_)) {
    error = kDamaged;
    return false;
  }
  const BackupKeys keys = DeriveBackupKeys(passphrase, salt_);
  // Four base64 characters carry three bytes, so a sealed size of 8,000,000 expects 6,000,003
  // plaintext bytes, which is enough for workers.
  keystream_ = std::make_unique<KeystreamPump>(keys.encryption_key, iv_, expected_size / 4 * 3 + 3);
  mac_ = std::make_unique<HmacSha256Stream>(keys.mac_key);
  mac_->Update(kSealedBackupHeader);
  mac_->Update(salt_);
  mac_->Update(iv_);
  return true;
}

bool BackupUnsealer::Refill() {
  plaintext_.clear();
  plaintext_at_ = 0;
  // A piece that decodes to no bytes does not end the loop; reading goes on until plaintext
  // appears or the source ends.
  while (plaintext_.empty() && !ended_) {
    if (text_.empty()) {
      text_.resize(kPiece);
      const std::size_t got = sealed_->Read(text_.data(), text_.size());
      text_.resize(got);
      if (got == 0) {
        ended_ = true;
        if (sealed_->Failed()) failed_ = true;
        break;
      }
    }
    if (!decoder_.Add(text_, plaintext_)) failed_ = true;
    text_.clear();
    // After a decode failure the piece's output is dropped, so none of it is returned.
    if (failed_) {
      plaintext_.clear();
      ended_ = true;
      break;
    }
    // The decoded bytes are the ciphertext, so they go to the MAC before the keystream turns them
    // into plaintext in place.
    mac_->Update(plaintext_);
    keystream_->Apply(plaintext_.data(), plaintext_.size());
  }
  return !plaintext_.empty();
}

std::size_t BackupUnsealer::Read(char* buffer, std::size_t size) {
  // Before a successful Open there is no MAC, and reading gives nothing.
  if (mac_ == nullptr) return 0;
  if (plaintext_at_ == plaintext_.size() && !Refill()) return 0;
  const std::size_t take = std::min(size, plaintext_.size() - plaintext_at_);
  std::copy_n(plaintext_.data() + plaintext_at_, take, buffer);
  plaintext_at_ += take;
  return take;
}

bool BackupUnsealer::Verify(std::string& error) {
  if (mac_ == nullptr) {
    error = kNotABackup;
    return false;
  }
  // Drains whatever the caller did not read, so the MAC covers the whole ciphertext.
  while (Refill()) {
  }
  if (failed_ || !decoder_.Finish()) {
    error = kDamaged;
    return false;
  }
  // A wrong passphrase and altered text both end here with one message.
  if (!SameHexDigest(mac_text_, HexEncode(mac_->Finish()))) {
    error = kWrongPassword;
    return false;
  }
  return true;
}

bool DecryptBackup(std::string_view sealed, std::string_view passphrase, std::string& plaintext,
                   std::string& error) {
  TextSource source(sealed);
  BackupUnsealer unsealer;
  if (!unsealer.Open(source, passphrase, sealed.size(), error)) return false;
  std::string out;
  out.reserve(sealed.size() / 4 * 3);
  char buffer[64 * 1024];
  while (const std::size_t got = unsealer.Read(buffer, sizeof buffer)) out.append(buffer, got);
  if (!unsealer.Verify(error)) return false;
  // The plaintext is handed over only after Verify, so it is left untouched on any failure.
  plaintext = std::move(out);
  return true;
}

}  // namespace orvanta::backup
