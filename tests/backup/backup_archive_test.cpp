/*
 * Tests BackupArchive, which packs an identity and named files into one JSON text, and
 * ReadBackupArchive, which reads such a text back and stages each file's bytes on disk.
 * SampleArchive gives the writing tests a fixed identity and three contents, and the tests check
 * the member order and each member's form in the text. A sealed round trip through EncryptBackup
 * and DecryptBackup must give back the same text. On the reading side, Open runs the reader over a
 * TextSource and gathers what was staged. The tests check that the reader accepts any layout of
 * valid JSON and refuses every text that is not one object.
 */
#include "backup/backup_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backup/backup_files.h"
#include "backup/sealed_backup.h"
#include "base/byte_encoding.h"
#include "platform/crypto.h"
#include "support/test_support.h"

namespace orvanta::backup {
namespace {

using Json = nlohmann::ordered_json;

// Member names in the order they appear; ordered_json keeps that order on parse, so comparing
// these lists checks the order as well as the names.
std::vector<std::string> Keys(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

// Three contents: binary, a short known text, and an empty one.
BackupArchive SampleArchive() {
  BackupArchive archive(
      {"orvanta", "Orvanta Books", "1.2.0", "2026-03-14 09:15:00", "machine-7f3a"});
  // Bytes a database holds: NULs and bytes above 127 survive the packing.
  archive.AddFile("orvanta_books.sqlite3", ArchivedFileKind::kSqlite,
                  std::string("SQLite format 3\0\xff\x01", 18));
  archive.AddFile("tavuni_rbac.json", ArchivedFileKind::kJson, "abc");
  archive.AddFile("empty.json", ArchivedFileKind::kJson, "");
  return archive;
}

TEST(BackupArchiveTest, MembersInTheirOrderWithTheirValues) {
  const BackupArchive archive = SampleArchive();
  EXPECT_EQ(archive.FileCount(), 3u);
  const Json parsed = Json::parse(archive.JsonText());
  // Identity members come first in a fixed order and "files" comes last.
  EXPECT_EQ(Keys(parsed), (std::vector<std::string>{"magic", "appSlug", "appName", "version",
                                                    "createdAt", "machineId", "files"}));
  EXPECT_EQ(parsed["magic"], "TAVUNI_BACKUP_ARCHIVE_V1");
  EXPECT_EQ(parsed["appSlug"], "orvanta");
  EXPECT_EQ(parsed["appName"], "Orvanta Books");
  EXPECT_EQ(parsed["version"], "1.2.0");
  EXPECT_EQ(parsed["createdAt"], "2026-03-14 09:15:00");
  EXPECT_EQ(parsed["machineId"], "machine-7f3a");

  const Json& files = parsed["files"];
  ASSERT_EQ(files.size(), 3u);
  for (const Json& file : files)
    EXPECT_EQ(Keys(file),
              (std::vector<std::string>{"name", "kind", "size", "sha256", "dataBase64"}));
  EXPECT_EQ(files[0]["name"], "orvanta_books.sqlite3");
  EXPECT_EQ(files[0]["kind"], "sqlite");
  // An integer check is needed because a floating 18.0 would still compare equal to 18.
  EXPECT_TRUE(files[0]["size"].is_number_integer());
  EXPECT_EQ(files[0]["size"], 18);
  std::string bytes;
  ASSERT_TRUE(Base64DecodeText(files[0]["dataBase64"].get<std::string>(), bytes));
  EXPECT_EQ(bytes, std::string("SQLite format 3\0\xff\x01", 18));
  // SHA-256 of "abc" and of nothing (FIPS 180-4 examples).
  EXPECT_EQ(files[1]["kind"], "json");
  EXPECT_EQ(files[1]["sha256"], "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(files[1]["dataBase64"], "YWJj");
  // Empty content still writes every member: size 0 and an empty base64 string rather than a
  // missing one.
  EXPECT_EQ(files[2]["size"], 0);
  EXPECT_EQ(files[2]["sha256"], "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(files[2]["dataBase64"], "");
}

// With no files added, "files" is still an empty array, not null or absent; empty createdAt and
// machineId are accepted.
TEST(BackupArchiveTest, AnArchiveWithNoFilesHasAnEmptyList) {
  const Json parsed =
      Json::parse(BackupArchive({"orvanta", "Orvanta", "1.2.0", "", ""}).JsonText());
  ASSERT_TRUE(parsed["files"].is_array());
  EXPECT_TRUE(parsed["files"].empty());
}

TEST(BackupArchiveTest, NamesThatAreNotUtf8StillPackAsValidText) {
  BackupArchive archive({"orvanta", "Orvanta", "1.2.0", "", ""});
  archive.AddFile("bad\xff.json", ArchivedFileKind::kJson, "{}");
  const Json parsed = Json::parse(archive.JsonText());
  // The 0xff byte is not valid UTF-8 and becomes U+FFFD (EF BF BD), so the text still parses,
  // while the rest of the name is kept.
  EXPECT_EQ(parsed["files"][0]["name"], "bad\xef\xbf\xbd.json");
}

TEST(BackupArchiveTest, SealedArchiveOpensToTheSameText) {
  const std::string text = SampleArchive().JsonText();
  std::string opened;
  std::string error;
  ASSERT_TRUE(DecryptBackup(EncryptBackup(text, "four"), "four", opened, error)) << error;
  EXPECT_EQ(opened, text);
}

// What ReadBackupArchive found in `text`, with the staged contents.
struct Opened {
  bool ok = false;
  std::string error;
  UnpackedArchive archive;
  // One entry per unpacked file, in the same order; empty when nothing was staged or the read
  // failed.
  std::vector<std::string> contents;
};

void Open(std::string_view text, const std::string& staging, Opened& opened) {
  TextSource source(text);
  opened.ok = ReadBackupArchive(source, staging, opened.archive, opened.error);
  // Staged files are read whatever ReadBackupArchive returned.
  for (const UnpackedFile& file : opened.archive.files) {
    std::string bytes;
    if (!file.staged_path.empty()) ReadFileBytes(file.staged_path, bytes);
    opened.contents.push_back(bytes);
  }
}

// A file packed from disk writes the text a file packed from memory does,
// and reading the text back stages every content with its digest; the
// staged files go with the archive that found them.
TEST(BackupArchiveTest, PackedFromFilesAndReadBackIntoStagingFiles) {
  testing::TempDir dir;
  // 716801 bytes, which leaves 2 over a multiple of 3, so the base64 text ends with one padding
  // character.
  std::string content(700 * 1024 + 1, '\0');
  // Each byte depends on its position, so a chunk read out of place would change both the text and
  // the digest.
  for (std::size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>((i * 2654435761u) >> 11);
  std::string error;
  ASSERT_TRUE(WriteFileReplacing((dir.path() / "book.sqlite3").string(), content, error));
  const ArchiveIdentity identity{"orvanta", "Orvanta", "1.2.0", "2026-03-14 09:15:00", "m-1"};
  BackupArchive from_file(identity);
  ASSERT_TRUE(from_file.AddFileFrom("orvanta_books.sqlite3", ArchivedFileKind::kSqlite,
                                    (dir.path() / "book.sqlite3").string(), error));
  from_file.AddFile("tavuni_rbac.json", ArchivedFileKind::kJson, "{\"a\":1}");
  BackupArchive from_memory(identity);
  from_memory.AddFile("orvanta_books.sqlite3", ArchivedFileKind::kSqlite, content);
  from_memory.AddFile("tavuni_rbac.json", ArchivedFileKind::kJson, "{\"a\":1}");
  const std::string text = from_file.JsonText();
  // EXPECT_TRUE instead of EXPECT_EQ, so a failure does not print two texts of about a megabyte.
  EXPECT_TRUE(text == from_memory.JsonText());
  EXPECT_GE(from_file.TextSizeBound(), text.size());
  // A missing source makes AddFileFrom fail; it runs after JsonText, so the text compared above is
  // not touched.
  EXPECT_FALSE(from_file.AddFileFrom("gone.db", ArchivedFileKind::kSqlite,
                                     (dir.path() / "gone.db").string(), error));

  const std::string staging = (dir.path() / "staging").string();
  std::vector<std::string> staged;
  {
    Opened opened;
    Open(text, staging, opened);
    ASSERT_TRUE(opened.ok) << opened.error;
    EXPECT_EQ(opened.archive.texts.at("magic"), kBackupArchiveMagic);
    EXPECT_EQ(opened.archive.texts.at("createdAt"), "2026-03-14 09:15:00");
    ASSERT_TRUE(opened.archive.has_files);
    ASSERT_EQ(opened.archive.files.size(), 2u);
    const UnpackedFile& book = opened.archive.files[0];
    EXPECT_EQ(book.name, "orvanta_books.sqlite3");
    EXPECT_EQ(book.kind, "sqlite");
    EXPECT_TRUE(book.data_decoded);
    EXPECT_EQ(book.data_sha256, HexEncode(platform::Sha256(content)));
    // sha256 is the member read from the text, data_sha256 is computed from the decoded bytes; an
    // archive written by BackupArchive has them equal.
    EXPECT_EQ(book.sha256, book.data_sha256);
    EXPECT_TRUE(opened.contents[0] == content);
    EXPECT_EQ(opened.contents[1], "{\"a\":1}");
    for (const UnpackedFile& file : opened.archive.files) staged.push_back(file.staged_path);
  }
  for (const std::string& path : staged) EXPECT_FALSE(std::filesystem::exists(path)) << path;
}

// Readers parse JSON: white space, members in any order, escapes (also
// inside base64), members and elements of other shapes.
TEST(BackupArchiveTest, ReadsAnyLayoutOfTheSameJson) {
  testing::TempDir dir;
  // An unknown nested member, magic placed after files, a numeric version, and two non-object
  // elements in files.
  const std::string text =
      " {\n \"other\": {\"deep\": [1, -2.5e3, true, null, \"x\\\"y\"]},\n"
      "  \"files\": [ 7, \"text\",\n"
      "    { \"dataBase64\" : \"Zm9v\\/\\/\\/\\/YmFy\", \"size\": 9, \"name\": "
      "\"caf\\u00e9 \\ud83d\\ude00.json\", \"kind\": \"json\", \"sha256\": null },\n"
      "    { \"name\": \"no-data.json\" } ],\n"
      "  \"magic\" : \"TAVUNI_BACKUP_ARCHIVE_V1\", \"version\": 3\n} \n";
  Opened opened;
  Open(text, dir.str(), opened);
  ASSERT_TRUE(opened.ok) << opened.error;
  EXPECT_EQ(opened.archive.texts.at("magic"), kBackupArchiveMagic);
  // Only string-valued top-level members go into texts.
  EXPECT_EQ(opened.archive.texts.count("version"), 0u);  // not a text
  // The elements 7 and "text" are skipped, leaving the two objects.
  ASSERT_EQ(opened.archive.files.size(), 2u);
  EXPECT_EQ(opened.archive.files[0].name, "caf\xc3\xa9 \xf0\x9f\x98\x80.json");
  // A null sha256 reads as an empty string.
  EXPECT_EQ(opened.archive.files[0].sha256, "");
  EXPECT_TRUE(opened.archive.files[0].data_decoded);
  // The escaped slashes are unescaped before base64 decoding, and "////" decodes to the three 0xff
  // bytes.
  EXPECT_EQ(opened.contents[0],
            "foo\xff\xff\xff"
            "bar");
  // A file with no dataBase64 stages nothing and leaves its path empty.
  EXPECT_EQ(opened.archive.files[1].staged_path, "");

  Opened bad_base64;
  // Data that does not decode does not refuse the archive; only that file is marked as not
  // decoded.
  Open("{\"files\":[{\"name\":\"a.json\",\"dataBase64\":\"Zm9vY\"}]}", dir.str(), bad_base64);
  ASSERT_TRUE(bad_base64.ok);
  EXPECT_FALSE(bad_base64.archive.files[0].data_decoded);
}

TEST(BackupArchiveTest, TextThatIsNotOneJsonObjectIsRefused) {
  testing::TempDir dir;
  for (const std::string text :
       {"", "[]", "\"x\"", "{\"files\":[", "{\"files\":[{\"name\":\"a\"}", "{} {}", "{\"a\":1,}",
        "{\"a\" 1}", "{\"a\":\"unterminated}", "{\"a\":\"\\q\"}", "{\"a\":\"\\u12\"}"}) {
    Opened opened;
    Open(text, dir.str(), opened);
    EXPECT_FALSE(opened.ok) << text;
    EXPECT_EQ(opened.error, "This file is not a valid Tavuni backup copy.") << text;
  }
}

}  // namespace
}  // namespace orvanta::backup
