#include "backup/backup_archive.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backup/sealed_backup.h"
#include "base/byte_encoding.h"

namespace orvanta::backup {
namespace {

using Json = nlohmann::ordered_json;

std::vector<std::string> Keys(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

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
  EXPECT_TRUE(files[0]["size"].is_number_integer());
  EXPECT_EQ(files[0]["size"], 18);
  std::string bytes;
  ASSERT_TRUE(Base64DecodeText(files[0]["dataBase64"].get<std::string>(), bytes));
  EXPECT_EQ(bytes, std::string("SQLite format 3\0\xff\x01", 18));
  // SHA-256 of "abc" and of nothing (FIPS 180-4 examples).
  EXPECT_EQ(files[1]["kind"], "json");
  EXPECT_EQ(files[1]["sha256"], "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(files[1]["dataBase64"], "YWJj");
  EXPECT_EQ(files[2]["size"], 0);
  EXPECT_EQ(files[2]["sha256"], "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(files[2]["dataBase64"], "");
}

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
  EXPECT_EQ(parsed["files"][0]["name"], "bad\xef\xbf\xbd.json");
}

TEST(BackupArchiveTest, SealedArchiveOpensToTheSameText) {
  const std::string text = SampleArchive().JsonText();
  std::string opened;
  std::string error;
  ASSERT_TRUE(DecryptBackup(EncryptBackup(text, "four"), "four", opened, error)) << error;
  EXPECT_EQ(opened, text);
}

}  // namespace
}  // namespace orvanta::backup
