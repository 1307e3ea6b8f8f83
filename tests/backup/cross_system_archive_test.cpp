// Archives travel between systems: one made by the Linux build and one made
// by the Windows build (both by the program itself, kept in fixtures/) open
// in whichever build runs this test, every packed file matches its digest,
// and each one's book restores into the other's.
//
// Each fixture is a backup under the passphrase "cross-system-2026" of a
// book named "Cross System Traders" holding one invoice, INV-2026-0001,
// whose customer names the system that made it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "backup/backup_files.h"
#include "backup/sealed_backup.h"
#include "base/byte_encoding.h"
#include "platform/crypto.h"
#include "support/test_support.h"

namespace orvanta::backup {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr const char* kPassphrase = "cross-system-2026";

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first column of the first row of a read, "" when there is none.
std::string Value(const fs::path& database, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string value;
  if (sqlite3_open(database.string().c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* read = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &read, nullptr) == SQLITE_OK &&
        sqlite3_step(read) == SQLITE_ROW && sqlite3_column_text(read, 0) != nullptr)
      value = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
    sqlite3_finalize(read);
  }
  sqlite3_close(db);
  return value;
}

// The packed files of a fixture, by name, each checked against its digest.
std::map<std::string, std::string> OpenFixture(const std::string& file_name) {
  std::map<std::string, std::string> files;
  const std::string sealed = Slurp(fs::path(ORVANTA_BACKUP_FIXTURES) / file_name);
  EXPECT_FALSE(sealed.empty()) << file_name;
  std::string plain;
  std::string error;
  EXPECT_TRUE(DecryptBackup(sealed, kPassphrase, plain, error)) << file_name << ": " << error;
  const Json archive = Json::parse(plain, nullptr, false);
  EXPECT_TRUE(archive.is_object()) << file_name;
  if (!archive.is_object()) return files;
  EXPECT_EQ(archive["magic"], "TAVUNI_BACKUP_ARCHIVE_V1");
  EXPECT_EQ(archive["appSlug"], "orvanta");
  for (const Json& packed : archive["files"]) {
    const std::string name = packed["name"];
    std::string content;
    EXPECT_TRUE(Base64DecodeText(packed["dataBase64"].get<std::string>(), content)) << name;
    EXPECT_EQ(packed["sha256"], HexEncode(platform::Sha256(content))) << file_name << " " << name;
    EXPECT_EQ(packed["size"], content.size()) << name;
    files[name] = content;
  }
  return files;
}

TEST(CrossSystemArchiveTest, ArchivesOfEitherSystemOpenAndRestoreIntoTheOther) {
  const std::map<std::string, std::string> linux_made = OpenFixture("linux_made.tvnbkp");
  const std::map<std::string, std::string> windows_made = OpenFixture("windows_made.tvnbkp");
  for (const auto* files : {&linux_made, &windows_made}) {
    ASSERT_TRUE(files->contains("orvanta_books.sqlite3"));
    ASSERT_TRUE(files->contains("tavuni_business.json"));
    EXPECT_EQ(Json::parse(files->at("tavuni_business.json"))["name"], "Cross System Traders");
  }

  testing::TempDir dir;
  struct Case {
    const std::map<std::string, std::string>* from;
    const std::map<std::string, std::string>* into;
    std::string customer;
  };
  for (const Case& item : {Case{&linux_made, &windows_made, "Made On Linux"},
                           Case{&windows_made, &linux_made, "Made On Windows"}}) {
    // The other system's book, then this one's restored into it.
    const fs::path book = dir.path() / ("book_" + item.customer.substr(8) + ".sqlite3");
    std::ofstream(book, std::ios::binary) << item.into->at("orvanta_books.sqlite3");
    ASSERT_NE(Value(book, "SELECT customer_name FROM invoices"), item.customer);
    std::string error;
    ASSERT_TRUE(RestoreDatabase(book.string(), (dir.path() / "tmp").string(),
                                item.from->at("orvanta_books.sqlite3"), error))
        << error;
    EXPECT_EQ(Value(book, "SELECT invoice_no || ' ' || customer_name FROM invoices"),
              "INV-2026-0001 " + item.customer);
    EXPECT_EQ(Value(book, "SELECT company_name FROM company_settings"), "Cross System Traders");
  }
}

}  // namespace
}  // namespace orvanta::backup
