#include "backup/sealed_backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/byte_encoding.h"
#include "platform/crypto.h"

namespace orvanta::backup {
namespace {

// Known answers, worked out outside this program so that the format is pinned
// and not only self-consistent. Python's hashlib/hmac gave the whole sealed
// texts; the keys, both keystream blocks and the MAC of the first were checked
// again with the openssl command line alone:
//   K=$( (printf 'TVNBKP-ENC|kat-pass'; echo $S | xxd -r -p) | openssl dgst -sha256 -binary | xxd
//   -p -c 64) 4096 times: K=$(echo "$K$P$S" | xxd -r -p | openssl dgst -sha256 -binary | xxd -p -c
//   64) (P is the passphrase in hex), the MAC key likewise from 'TVNBKP-MAC|' K S, block c =
//   SHA-256(K IV c as 8 bytes), and (printf 'TVNBKP1|'; echo "$S$IV$C" | xxd -r -p) | openssl dgst
//   -sha256 -mac HMAC -macopt hexkey:$M
constexpr std::string_view kKatPassphrase = "kat-pass";
// Salt bytes 00..0f, IV bytes f0..ff.
const std::string kKatSalt = [] {
  std::string s;
  for (int i = 0; i < 16; ++i) s += static_cast<char>(i);
  return s;
}();
const std::string kKatIv = [] {
  std::string s;
  for (int i = 0xf0; i <= 0xff; ++i) s += static_cast<char>(i);
  return s;
}();
// 33 bytes: keystream block 0 whole, block 1 for one byte.
constexpr std::string_view kKatPlaintext = "Karibu! 33 bytes of plain text...";
constexpr std::string_view kKatSealed =
    "TVNBKP1|000102030405060708090a0b0c0d0e0f|f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff|"
    "01a78654ee11fc90fc550901fca5d3d5a2a28044c497105a5b1f9855b1db3c83|"
    "jW+ZnmRMbqZS57smB55kSikkv44dOGCc+K9VgzMOhQuq";
constexpr std::string_view kKatSealedEmpty =
    "TVNBKP1|000102030405060708090a0b0c0d0e0f|f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff|"
    "7710b5b3aabf971d3e88ad16f7b39851521a51f014254b9410299aee538e7503|";

constexpr std::string_view kNotValid = "This file is not a valid Tavuni backup copy.";
constexpr std::string_view kIncomplete = "This backup file appears incomplete.";
constexpr std::string_view kDamaged = "This backup file appears damaged or incomplete.";
constexpr std::string_view kWrongPassword = "Incorrect backup password or damaged backup file.";

std::string Hex(std::string_view bytes) {
  return HexEncode(bytes);
}

// The message DecryptBackup gives, or "" when the text opens.
std::string OpenError(std::string_view sealed, std::string_view passphrase = kKatPassphrase) {
  std::string plaintext = "untouched";
  std::string error;
  if (DecryptBackup(sealed, passphrase, plaintext, error)) return "";
  EXPECT_EQ(plaintext, "untouched");
  return error;
}

TEST(SealedBackupTest, LabelsAreElevenCharactersEndingWithABar) {
  for (const std::string_view label : {kBackupEncryptionLabel, kBackupMacLabel}) {
    EXPECT_EQ(label.size(), 11u);
    EXPECT_EQ(label.back(), '|');
  }
}

TEST(SealedBackupTest, KnownAnswerKeysKeystreamAndMac) {
  const BackupKeys keys = DeriveBackupKeys(kKatPassphrase, kKatSalt);
  EXPECT_EQ(Hex(keys.encryption_key),
            "c33a76322db237aa930690f080bb46a1bbd0a3ba7911c48d429cdb5f6d587e5f");
  EXPECT_EQ(Hex(keys.mac_key), "c01d0917e201d47d3872f7a1f9f20458f20c0c4c985c5bc52503d1f03eab4ad9");
  // Zero bytes show the keystream itself: block 0 whole, then block 1's first
  // byte only.
  EXPECT_EQ(Hex(BackupKeystream(keys.encryption_key, kKatIv, std::string(33, '\0'))),
            "c60eebf706394f8661d49b447eea0139094bd9ae6d5401f5968f21e64b7aab2584");
  const std::string ciphertext = BackupKeystream(keys.encryption_key, kKatIv, kKatPlaintext);
  EXPECT_EQ(Hex(ciphertext), "8d6f999e644c6ea652e7bb26079e644a2924bf8e1d38609cf8af5583330e850baa");
  EXPECT_EQ(BackupMac(keys.mac_key, kKatSalt, kKatIv, ciphertext),
            "01a78654ee11fc90fc550901fca5d3d5a2a28044c497105a5b1f9855b1db3c83");
  // The same operation decrypts.
  EXPECT_EQ(BackupKeystream(keys.encryption_key, kKatIv, ciphertext), kKatPlaintext);
}

TEST(SealedBackupTest, KnownAnswerSealedTextsOpen) {
  EXPECT_EQ(SealBackupWith(kKatPlaintext, kKatPassphrase, kKatSalt, kKatIv), kKatSealed);
  EXPECT_EQ(SealBackupWith("", kKatPassphrase, kKatSalt, kKatIv), kKatSealedEmpty);
  std::string plaintext;
  std::string error;
  ASSERT_TRUE(DecryptBackup(kKatSealed, kKatPassphrase, plaintext, error)) << error;
  EXPECT_EQ(plaintext, kKatPlaintext);
  // An empty ciphertext part with its correct MAC opens to an empty text.
  plaintext = "x";
  ASSERT_TRUE(DecryptBackup(kKatSealedEmpty, kKatPassphrase, plaintext, error)) << error;
  EXPECT_EQ(plaintext, "");
}

TEST(SealedBackupTest, RoundTripOfFreshSealings) {
  std::string plaintext = "{\"magic\":\"TAVUNI_BACKUP_ARCHIVE_V1\",\"files\":[]}";
  plaintext += std::string("\x00\xff\xe2\x82\xac", 5);  // any bytes come back
  for (const std::string& text : {plaintext, std::string(), std::string(100000, 'z')}) {
    const std::string sealed = EncryptBackup(text, "pass phrase \xc3\xa9");
    std::string opened;
    std::string error;
    ASSERT_TRUE(DecryptBackup(sealed, "pass phrase \xc3\xa9", opened, error)) << error;
    EXPECT_EQ(opened, text);
    EXPECT_EQ(OpenError(sealed, "pass phrase e"), kWrongPassword);
  }
}

TEST(SealedBackupTest, TwoSealingsShareNothing) {
  const std::string first = EncryptBackup(kKatPlaintext, kKatPassphrase);
  const std::string second = EncryptBackup(kKatPlaintext, kKatPassphrase);
  // header(8) salt(32) | iv(32) | mac(64) | ciphertext
  auto piece = [](const std::string& s, std::size_t at, std::size_t n) { return s.substr(at, n); };
  const std::string salt1 = piece(first, 8, 32), iv1 = piece(first, 41, 32);
  EXPECT_NE(salt1, piece(second, 8, 32));
  EXPECT_NE(iv1, piece(second, 41, 32));
  EXPECT_NE(piece(first, 74, 64), piece(second, 74, 64));
  EXPECT_NE(first.substr(139), second.substr(139));
  EXPECT_NE(salt1, iv1);
}

TEST(SealedBackupTest, EachRefusalHasItsMessage) {
  const std::string sealed(kKatSealed);
  const std::string upper_salt = "TVNBKP1|000102030405060708090A0B0C0D0E0F" + sealed.substr(40);
  const std::string short_salt =
      "TVNBKP1|00010203040506070809"
      "0a0b0c0d0e0" +
      sealed.substr(40);
  const std::pair<std::string, std::string_view> cases[] = {
      {sealed + "\r\n", ""},  // trimmed first
      {"  " + sealed, ""},    //
      {upper_salt, ""},       // either case of hex digits
      {"tvnbkp1|" + sealed.substr(8), kNotValid},
      {"", kNotValid},
      {"TVNBKP2|" + sealed.substr(8), kNotValid},
      {"TVNBKP1|", kIncomplete},
      {sealed.substr(0, 40 + 1 + 32 + 1 + 64), kIncomplete},  // third bar missing
      {short_salt, kDamaged},
      {"TVNBKP1|" + sealed.substr(8, 32) + "|" + sealed.substr(41, 31) + sealed.substr(73),
       kDamaged},
      {sealed.substr(0, 74) + sealed.substr(75), kDamaged},                     // 63-digit MAC
      {"TVNBKP1|" + std::string(31, '0') + "x" + sealed.substr(40), kDamaged},  // not hex
      {sealed + "A", kDamaged},  // base64 of no whole byte count
      {sealed.substr(0, sealed.size() - 4) + "=" + sealed.substr(sealed.size() - 4), kDamaged},
      {sealed.substr(0, 74) + std::string(64, 'g') + sealed.substr(138), kWrongPassword},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(OpenError(text), message) << text;
  EXPECT_EQ(OpenError(sealed, "kat-pasS"), kWrongPassword);
}

// Every character of the sealed text changed to one of another value: the
// header, its digits, the bars, salt, IV, MAC and the ciphertext. The
// ciphertext is 33 bytes, a whole number of base64 groups, so each of its
// digits carries bytes and only the MAC can catch the change.
TEST(SealedBackupTest, ASingleChangedCharacterAnywhereIsRefused) {
  const std::string sealed(kKatSealed);
  const std::size_t third_bar = sealed.rfind('|');
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    std::string changed = sealed;
    changed[i] = changed[i] == '0' ? '1' : '0';
    const std::string error = OpenError(changed);
    if (i < 8 || sealed[i] == '|') {
      EXPECT_FALSE(error.empty()) << i;
    } else {
      EXPECT_EQ(error, kWrongPassword) << i;
    }
  }
  // The fill of a short ciphertext is checked too: one byte sealed as "xx==".
  const std::string one_byte = SealBackupWith("K", kKatPassphrase, kKatSalt, kKatIv);
  ASSERT_EQ(OpenError(one_byte), "");
  for (std::size_t i = third_bar + 1; i < one_byte.size(); ++i) {
    for (const char replacement : {'0', 'A', '=', '\n'}) {
      if (one_byte[i] == replacement) continue;
      std::string changed = one_byte;
      changed[i] = replacement;
      EXPECT_FALSE(OpenError(changed).empty()) << i << " " << replacement;
    }
  }
}

// Streams long enough for the worker threads (several chunks, a partial one
// at the end): every block is SHA-256(key || IV || counter) whatever the
// chunk it falls in, and the stream is the same however it is asked for.
TEST(SealedBackupTest, LongKeystreamsAreTheDesignedBlocksInAnyPieces) {
  const BackupKeys keys = DeriveBackupKeys(kKatPassphrase, kKatSalt);
  const std::size_t length = 5 * kKeystreamChunk + 77;
  const std::string stream =
      BackupKeystream(keys.encryption_key, kKatIv, std::string(length, '\0'));
  ASSERT_EQ(stream.size(), length);
  const auto block = [&](std::uint64_t counter) {
    std::string input = keys.encryption_key + kKatIv;
    for (int b = 0; b < 8; ++b) input += static_cast<char>((counter >> (56 - 8 * b)) & 0xFF);
    return platform::Sha256(input);
  };
  const std::uint64_t per_chunk = kKeystreamChunk / 32;
  for (const std::uint64_t counter : {std::uint64_t{0}, per_chunk - 1, per_chunk, 2 * per_chunk + 5,
                                      4 * per_chunk - 1, 5 * per_chunk, length / 32})
    EXPECT_EQ(Hex(stream.substr(counter * 32, 32)),
              Hex(block(counter).substr(0, length - counter * 32)))
        << counter;

  KeystreamPump pump(keys.encryption_key, kKatIv, length);
  std::string pieces(length, '\0');
  for (std::size_t at = 0, piece = 1; at < length; at += piece, piece = piece * 7 + 3)
    pump.Apply(pieces.data() + at, std::min(piece, length - at));
  EXPECT_TRUE(pieces == stream);
}

// A long archive sealed in uneven pieces is the text sealed at once, its
// MAC is the HMAC of its ciphertext, and it opens to the plaintext.
TEST(SealedBackupTest, SealingInPiecesGivesTheSameText) {
  std::string plaintext(3 * kKeystreamChunk + 1001, '\0');
  for (std::size_t i = 0; i < plaintext.size(); ++i)
    plaintext[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string whole = SealBackupWith(plaintext, kKatPassphrase, kKatSalt, kKatIv);

  BackupSealer sealer(kKatPassphrase, kKatSalt, kKatIv, plaintext.size());
  std::string pieces = sealer.Front();
  for (std::size_t at = 0, piece = 1; at < plaintext.size(); at += piece, piece = piece * 5 + 1)
    sealer.Add(std::string_view(plaintext).substr(at, piece), pieces);
  const std::string mac = sealer.Finish(pieces);
  pieces.replace(kSealedMacOffset, mac.size(), mac);
  EXPECT_TRUE(pieces == whole);

  const BackupKeys keys = DeriveBackupKeys(kKatPassphrase, kKatSalt);
  std::string ciphertext;
  ASSERT_TRUE(Base64DecodeText(whole.substr(139), ciphertext));
  EXPECT_EQ(whole.substr(kSealedMacOffset, 64),
            BackupMac(keys.mac_key, kKatSalt, kKatIv, ciphertext));
  std::string opened;
  std::string error;
  ASSERT_TRUE(DecryptBackup(whole, kKatPassphrase, opened, error)) << error;
  EXPECT_TRUE(opened == plaintext);
}

}  // namespace
}  // namespace orvanta::backup
