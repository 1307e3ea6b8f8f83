// Restoring backups through the suite routes, from a backup folder, an
// upload and the remote cloud; and the cloud routes that list and delete
// the copies kept there, against the stand-in for the maker's service.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backup/backup_files.h"
#include "backup/sealed_backup.h"
#include "base/byte_encoding.h"
#include "base/progress.h"
#include "suite/backup_cloud.h"
#include "suite/suite_fixture.h"
#include "suite/suite_text.h"
#include "support/stand_in_service.h"
#include "support/test_support.h"
#include "support/test_system.h"

namespace orvanta {
namespace {

// The passphrase used for every backup run and restore in this file, except where a case sends a
// wrong or blank one.
constexpr const char* kPassphrase = "kima-ledger-2026";

// A packed file of a hand-made archive.
struct Packed {
  std::string name;
  std::string kind;
  std::string content;
  std::string sha256 = "computed";      // "computed": the content's digest
  std::string data_base64 = "encoded";  // "encoded": the content in base64
};

// Builds the plaintext archive that a restore expects once it has unsealed a file. It carries the
// V1 magic, the app slug and one entry per file with size, digest and base64 data. For example,
// content "{}" gives size 2 and its own SHA-256. The "computed" and "encoded" markers let a case
// put in a wrong digest or bad data instead.
SuiteJson ArchiveOf(const std::vector<Packed>& files, const std::string& slug = "orvanta") {
  SuiteJson archive = {{"magic", "TAVUNI_BACKUP_ARCHIVE_V1"},
                       {"appSlug", slug},
                       {"appName", "Orvanta"},
                       {"version", "1.2.0"},
                       {"createdAt", "2026-03-14 09:15:00"},
                       {"machineId", "TVM-000000000000"},
                       {"files", SuiteJson::array()}};
  for (const Packed& file : files)
    archive["files"].push_back(
        {{"name", file.name},
         {"kind", file.kind},
         {"size", file.content.size()},
         {"sha256", file.sha256 == "computed" ? Sha256HexLower(file.content) : file.sha256},
         {"dataBase64",
          file.data_base64 == "encoded" ? Base64EncodeBytes(file.content) : file.data_base64}});
  return archive;
}

// Seals plaintext with backup::EncryptBackup and base64-encodes the result, the form a restore
// takes in its dataBase64 field.
std::string Sealed(const std::string& plaintext, const std::string& passphrase = kPassphrase) {
  return Base64EncodeBytes(backup::EncryptBackup(plaintext, passphrase));
}

// Every test starts with notices off, a business profile, and the book open in WAL mode holding
// one memo, 'rent'.
class BackupRestoreTest : public SuiteManagerTest {
 protected:
  // The book's connection stays open for the whole test, so each restore has to write into a
  // database that is in use. Memos and Padding read through this same connection.
  BackupRestoreTest() {
    WriteFile(Data() / "tavuni_integrations.json", R"({"notificationsEnabled":false})");
    WriteFile(Data() / "tavuni_business.json", R"({"name":"Kima Traders"})");
    // The book, held open the way the accounting store holds it.
    sqlite3_open((Data() / "orvanta_books.sqlite3").string().c_str(), &book_);
    // WAL mode puts -wal and -shm side files next to the book, which Everything leaves out of its
    // name list.
    Exec(
        "PRAGMA journal_mode=WAL; CREATE TABLE ledger(memo TEXT);"
        "INSERT INTO ledger VALUES('rent');");
  }
  ~BackupRestoreTest() override { sqlite3_close(book_); }

  fs::path Data() const { return app_dir() / "data"; }

  // On a SQLite error, ASSERT_EQ records a fatal failure and returns from Exec only; the calling
  // test carries on.
  void Exec(const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(book_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
  // The ledger's memos as the open connection reads them.
  std::string Memos() {
    // Joins the memos with commas in rowid order, so rows 'rent' then 'fuel' give "rent,fuel" and
    // an empty table gives "".
    std::string memos;
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(book_, "SELECT memo FROM ledger ORDER BY rowid", -1, &read, nullptr);
    while (sqlite3_step(read) == SQLITE_ROW)
      memos += std::string(memos.empty() ? "" : ",") +
               reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
    sqlite3_finalize(read);
    return memos;
  }
  // Every record file's bytes and the book's rows: what a refusal must not
  // change.
  std::map<std::string, std::string> Everything() {
    // The bytes of each .json and .bak file, a "names" entry listing every file, and the ledger's
    // memos. Comparing two snapshots catches a record file that was rewritten, added or removed,
    // or book rows that changed. The book's own bytes are compared only through its memos.
    std::map<std::string, std::string> all;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Data())) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".json") || name.ends_with(".bak")) all[name] = ReadFile(entry.path());
      // Every file's name, but for the book's own side files.
      if (!name.ends_with("-wal") && !name.ends_with("-shm")) names.insert(name);
    }
    // std::set keeps the names sorted, so directory iteration order cannot make two equal folders
    // look different.
    for (const std::string& name : names) all["names"] += name + " ";
    all["ledger"] = Memos();
    return all;
  }

  Reply Post(const std::string& path, const SuiteJson& body) {
    return Call("POST", path, "", body.dump());
  }
  Reply Restore(const SuiteJson& body) { return Post("/api/tavuni/backup/restore", body); }

  // The padding's rows as the open connection reads them.
  std::string Padding() {
    // Each padding row as "rowid:HEX", run together with no separator. A single changed, missing
    // or extra row changes the string.
    std::string rows;
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(book_, "SELECT rowid || ':' || hex(v) FROM padding ORDER BY rowid", -1,
                       &read, nullptr);
    while (sqlite3_step(read) == SQLITE_ROW)
      rows += reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
    sqlite3_finalize(read);
    return rows;
  }

  // Opened in the constructor and closed in the destructor.
  sqlite3* book_ = nullptr;
  testing::ScopedEnvironment config_{"XDG_CONFIG_HOME", (root_.path() / "config").string()};
};

TEST_F(BackupRestoreTest, ABackupComesBackIntoTheOpenBookAndTheRecordFiles) {
  // The run writes an archive and answers with its localPath, which is restored from later in the
  // test.
  const Reply made = Post("/api/tavuni/backup/run-now", {{"passphrase", kPassphrase}});
  ASSERT_EQ(made.status, 200) << made.body;
  const std::string archive_path = made.Json()["localPath"];

  // Work after the backup, and a configuration change of this installation.
  Exec("INSERT INTO ledger VALUES('fuel'); DELETE FROM ledger WHERE memo = 'rent';");
  WriteFile(Data() / "tavuni_business.json", R"({"name":"Changed"})");
  // A configuration change made through the route after the backup. The restore must not undo it.
  ASSERT_EQ(Post("/api/tavuni/backup/config", {{"keepCount", 9}}).status, 200);

  // A restore from the archive's path, while the connection opened by the fixture still holds the
  // book.
  const Reply reply = Restore({{"passphrase", kPassphrase}, {"filePath", archive_path}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  const SuiteJson answer = reply.Json();
  const std::string created = answer["backupCreatedAt"];
  // Three files come back here: the book and the two record files the fixture wrote. The backup
  // configuration is not among them.
  EXPECT_EQ(answer, (SuiteJson{{"ok", true},
                               {"restoredFiles", 3},
                               {"backupCreatedAt", created},
                               {"backupVersion", "1.2.0"},
                               {"message", "Backup (" + created + ") restored safely!"}}));
  // Nineteen characters is the length of a date and time written as "YYYY-MM-DD HH:MM:SS".
  EXPECT_EQ(created.size(), 19u);
  EXPECT_EQ(Memos(), "rent") << "the connection open all along reads the restored rows";
  EXPECT_EQ(ReadFile(Data() / "tavuni_business.json"), R"({"name":"Kima Traders"})");
  EXPECT_EQ(SuiteJson::parse(ReadFile(Data() / "tavuni_backup_config.json"))["keepCount"], 9)
      << "this installation's configuration stays";
  // The restore kept one safety copy of the book as it stood before it was overwritten.
  EXPECT_EQ(backup::ListSafetyCopies((Data() / "orvanta_books.sqlite3").string()).size(), 1u);
  const SuiteJson notices = SuiteJson::parse(ReadFile(Data() / "tavuni_notifications.json"));
  EXPECT_EQ(notices[0]["title"], "Orvanta Backup Restored");
  EXPECT_EQ(notices[0]["body"], "Restored 3 record file(s) from backup taken " + created + ".");

  // The same archive uploaded, unlocked with the stored passphrase.
  Exec("INSERT INTO ledger VALUES('later');");
  // The two-letter " ab " is not taken as a typed passphrase, so the upload is unlocked with the
  // passphrase the earlier run stored. The 'later' row is gone again.
  const Reply uploaded =
      Restore({{"passphrase", " ab "}, {"dataBase64", Base64EncodeBytes(ReadFile(archive_path))}});
  ASSERT_EQ(uploaded.status, 200) << uploaded.body;
  EXPECT_EQ(Memos(), "rent");
}

// Each case must be refused with its status and exact body. Every snapshot is compared with one
// taken before any case, so a change left behind by an earlier case is also caught.
TEST_F(BackupRestoreTest, EveryRefusalLeavesEverythingAsItWas) {
  // A book long enough to pass the size check and starting with SQLite's header text, so the cases
  // that use it fail on their damaged entry and not on the book.
  const std::string good_book = "SQLite format 3" + std::string(200, '\0');
  const auto sealed_with = [](const std::vector<Packed>& files) {
    return Sealed(ArchiveOf(files).dump());
  };
  struct Case {
    SuiteJson body;
    int status;
    std::string error;
  };
  // The cases cover, in order: no usable passphrase and no stored one, an upload that does not
  // decode, no source given, an unreadable path, a wrong passphrase, a file that is not sealed, a
  // sealed value that is not an archive object, an unknown magic, another app's slug (answered
  // trimmed and lowercased), a "files" value that is not a list, and damaged entries. The unsealed
  // file answers 403, while the sealed "[1,2]" answers 422 with the same message.
  const std::vector<Case> cases = {
      {{{"passphrase", " abc "}},
       422,
       "Enter your backup password to unlock and restore this backup."},
      {{{"passphrase", kPassphrase}, {"dataBase64", "QUJD*Q"}},
       422,
       "Uploaded backup file could not be decoded."},
      {{{"passphrase", kPassphrase}, {"dataBase64", 12}, {"filePath", " "}},
       422,
       "Select a saved backup from the list or choose a backup file to restore."},
      {{{"passphrase", kPassphrase}, {"filePath", (root_.path() / "none.tvnbkp").string()}},
       404,
       "Selected backup archive file could not be read from folder."},
      {{{"passphrase", "wrong-pass"}, {"dataBase64", sealed_with({})}},
       403,
       "Incorrect backup password or damaged backup file."},
      {{{"passphrase", kPassphrase}, {"dataBase64", Base64EncodeBytes("not sealed")}},
       403,
       "This file is not a valid Tavuni backup copy."},
      {{{"passphrase", kPassphrase}, {"dataBase64", Sealed("[1,2]")}},
       422,
       "This file is not a valid Tavuni backup copy."},
      {{{"passphrase", kPassphrase},
        {"dataBase64", Sealed(R"({"magic":"TAVUNI_BACKUP_ARCHIVE_V2","files":[]})")}},
       422,
       "Unsupported backup archive version."},
      {{{"passphrase", kPassphrase}, {"dataBase64", Sealed(ArchiveOf({}, " Ledgerly ").dump())}},
       422,
       "This backup belongs to 'ledgerly' and cannot be restored into 'orvanta'."},
      {{{"passphrase", kPassphrase},
        {"dataBase64", Sealed(R"({"magic":"TAVUNI_BACKUP_ARCHIVE_V1","files":{}})")}},
       422,
       "Backup archive contains no restorable files."},
      // A damaged file late in the archive: the ones before it are not
      // restored either.
      {{{"passphrase", kPassphrase},
        {"dataBase64", sealed_with({{"tavuni_business.json", "json", "{}"},
                                    {"orvanta_books.sqlite3", "sqlite", good_book},
                                    {"tavuni_staff.json", "json", "{}", "computed", "e30=e30="}})}},
       422,
       "This backup file appears damaged (tavuni_staff.json)."},
      {{{"passphrase", kPassphrase},
        {"dataBase64", sealed_with({{"tavuni_business.json", "json", "{}"},
                                    {"orvanta_books.sqlite3", "sqlite", good_book,
                                     Sha256HexLower("something else")}})}},
       422,
       "Backup file appears damaged or incomplete (orvanta_books.sqlite3)."},
  };
  // The snapshot is taken once, after the cases are built, so that building them changes nothing
  // that is compared.
  const std::map<std::string, std::string> before = Everything();
  for (const Case& item : cases) {
    // Each reply body must match the error exactly, and the data folder must be unchanged after
    // each case.
    const Reply reply = Restore(item.body);
    EXPECT_EQ(reply.status, item.status) << item.error;
    EXPECT_EQ(reply.body, SuiteJson({{"ok", false}, {"error", item.error}}).dump());
    EXPECT_EQ(Everything(), before) << item.error;
  }
}

TEST_F(BackupRestoreTest, WhichArchivedFilesAreRestored) {
  // The slug "ORVANTA" is accepted, so the slug check ignores case. The business profile's empty
  // digest is still restored.
  const std::string archive =
      ArchiveOf({{"tavuni_business.json", "json", R"({"name":"Back"})", ""},  // no digest
                 {"../outside.json", "json", "{}"},
                 {"sub/..x.json", "json", "{}"},
                 {"C:\\Users\\kim\\tavuni_customers.json", "json", "[1]"},
                 {"tavuni_backup_config.json", "json", R"({"keepCount":4})"},
                 {"notes.txt", "text", "hello"}},
                "ORVANTA")
          .dump();
  // The restore types kPassphrase, so the "abcd" stored here plays no part. Only keepCount 12
  // matters, and the archive's keepCount 4 must not replace it.
  WriteFile(Data() / "tavuni_backup_config.json", R"({"passphrase":"abcd","keepCount":12})");
  const Reply reply = Restore({{"passphrase", kPassphrase}, {"dataBase64", Sealed(archive)}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  // Two files are restored. The business profile comes back, and the Windows-style path comes back
  // under its last name, tavuni_customers.json. Paths that leave the folder or hide a name under a
  // subfolder are dropped, as are the backup configuration and the non-JSON notes.txt.
  EXPECT_EQ(reply.Json()["restoredFiles"], 2);
  EXPECT_EQ(ReadFile(Data() / "tavuni_business.json"), R"({"name":"Back"})");
  EXPECT_EQ(ReadFile(Data() / "tavuni_customers.json"), "[1]");
  EXPECT_FALSE(fs::exists(app_dir() / "outside.json"));
  EXPECT_FALSE(fs::exists(Data() / "..x.json"));
  EXPECT_FALSE(fs::exists(Data() / "notes.txt"));
  EXPECT_EQ(SuiteJson::parse(ReadFile(Data() / "tavuni_backup_config.json"))["keepCount"], 12);
}

TEST_F(BackupRestoreTest, ABookThatCannotBeRestoredSaysWhyAndStaysAsItWas) {
  struct Case {
    std::string content;
    std::string error;
  };
  // 99 bytes is refused as incomplete, while 100 bytes gets past that check and fails to open, so
  // 100 bytes is the smallest size that is tried as a database. A real SQLite header followed by
  // filler also fails to open.
  const std::vector<Case> cases = {
      {std::string(99, 'x'), "Backup copy appears incomplete."},
      {std::string(100, 'x'), "Backup copy could not be opened."},
      {"SQLite format 3" + std::string(4096, '\x01'), "Backup copy could not be opened."},
  };
  const std::map<std::string, std::string> before = Everything();
  for (const Case& item : cases) {
    // The record file packed before the book is not restored either.
    const std::string archive = ArchiveOf({{"tavuni_business.json", "json", R"({"name":"X"})"},
                                           {"orvanta_books.sqlite3", "sqlite", item.content}})
                                    .dump();
    const Reply reply = Restore({{"passphrase", kPassphrase}, {"dataBase64", Sealed(archive)}});
    // A book that cannot be restored answers 500 and names the book in the error. The business
    // file packed before it is not written either.
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.Json()["error"],
              "Could not restore your records (orvanta_books.sqlite3): " + item.error);
    EXPECT_EQ(Everything(), before) << item.error;
  }
  // The book, still open, was not written over.
  Exec("INSERT INTO ledger VALUES('still writable');");
}

// An archive of the book (as it stood with one memo) and two record files.
class WholeRestoreTest : public BackupRestoreTest {
 protected:
  // Adds a customers file, takes a backup into archive_, and then changes the book and both record
  // files. Any restore of archive_ therefore has something to undo in each.
  WholeRestoreTest() {
    WriteFile(Data() / "tavuni_customers.json", R"([{"name":"Wanjiku Stores"}])");
    const Reply made = Post("/api/tavuni/backup/run-now", {{"passphrase", kPassphrase}});
    EXPECT_EQ(made.status, 200) << made.body;
    archive_ = made.Json()["localPath"];
    // Work after the backup, in the book and in both record files.
    Exec("INSERT INTO ledger VALUES('fuel'); DELETE FROM ledger WHERE memo = 'rent';");
    WriteFile(Data() / "tavuni_business.json", R"({"name":"Kima Traders Ltd"})");
    WriteFile(Data() / "tavuni_customers.json", R"([{"name":"Otieno Hardware"}])");
  }
  // Restores archive_ by path with the typed passphrase.
  Reply RestoreIt() { return Restore({{"passphrase", kPassphrase}, {"filePath", archive_}}); }

  std::string archive_;
};

TEST_F(WholeRestoreTest, AFailureAnywhereLeavesEveryFileAndTheBookAsTheyWere) {
  struct Case {
    std::string point;  // where the failure is injected
    int after;          // how many times that point passes first
    std::string error;  // the end of the answer's error
  };
  // The "database" case stops the book's copy at its first step. The "record" cases fail the
  // first, second and third record write in turn, so a failure after one or two records were
  // already written must also undo them.
  const std::vector<Case> cases = {
      {"database", 0, "(orvanta_books.sqlite3): The database copy was stopped."},
      {"record", 0, ".json): The file could not be written."},
      {"record", 1, ".json): The file could not be written."},
      {"record", 2, ".json): The file could not be written."},
  };
  // Enough of a book that its copy takes several steps.
  Exec(
      "CREATE TABLE padding(v BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
      "FROM n WHERE i < 300) INSERT INTO padding SELECT randomblob(3000) FROM n;");
  // A fresh archive that includes the 300 padding rows of 3000 random bytes each, about 900 KB. It
  // replaces the archive the fixture made.
  const Reply remade = Post("/api/tavuni/backup/run-now", {{"passphrase", kPassphrase}});
  ASSERT_EQ(remade.status, 200) << remade.body;
  archive_ = remade.Json()["localPath"];
  // The padding as this archive holds it, for the check after the successful restore at the end.
  const std::string padding_backed_up = Padding();
  // Deleting every even rowid leaves 150 rows and adds 'after', so a restore that stopped partway
  // would differ from the snapshot.
  Exec("INSERT INTO ledger VALUES('after'); DELETE FROM padding WHERE rowid % 2 = 0;");
  const std::map<std::string, std::string> before = Everything();
  const std::string padding = Padding();
  for (const Case& item : cases) {
    int passed = 0;
    // The hook returns false only when the point is item.point and that point has already passed
    // item.after times. For ("record", 1), the first record write passes (0 < 1), and the second
    // gets false, leaving passed at 2.
    Manager().TEST_SetRestoreFault([&item, &passed](std::string_view point) {
      return point != item.point || passed++ < item.after;
    });
    const Reply reply = RestoreIt();
    EXPECT_EQ(reply.status, 500) << item.error;
    const std::string error = reply.Json()["error"];
    EXPECT_TRUE(error.starts_with("Could not restore your records (")) << error;
    EXPECT_TRUE(error.ends_with(item.error)) << error;
    // Exactly after + 1 visits shows the restore stopped at the first false and never reached that
    // point again.
    EXPECT_EQ(passed, item.after + 1) << "the failure came where it was injected";
    EXPECT_EQ(Everything(), before) << item.point << " " << item.after;
    // Checked on its own because Everything reads only the ledger, not the padding table.
    EXPECT_EQ(Padding(), padding) << item.point << " " << item.after;
  }
  // Without a failure the same archive restores.
  Manager().TEST_SetRestoreFault({});
  // With the hook cleared, the same archive restores.
  ASSERT_EQ(RestoreIt().status, 200);
  // The remade archive was taken after the fixture's work, in which 'fuel' was added and 'rent'
  // deleted. So the restored book holds only 'fuel', and 'after' is gone.
  EXPECT_EQ(Memos(), "fuel") << "the book as that archive holds it";
  EXPECT_EQ(Padding(), padding_backed_up) << "every padding row back";
}

TEST_F(WholeRestoreTest, ThreeRestoresInARowKeepThreeSafetyCopies) {
  const std::string book = (Data() / "orvanta_books.sqlite3").string();
  // memos[i] holds the book's memos just before restore i, as added on top of whatever the
  // previous restore brought back.
  std::vector<std::string> memos;
  for (const char* memo : {"first", "second", "third"}) {
    Exec(std::string("INSERT INTO ledger VALUES('") + memo + "');");
    memos.push_back(Memos());
    ASSERT_EQ(RestoreIt().status, 200);
  }
  // The test expects the safety copies listed in the order the restores made them, matching memos
  // index for index.
  const std::vector<std::string> copies = backup::ListSafetyCopies(book);
  ASSERT_EQ(copies.size(), 3u);
  // Each holds the book as that restore found it, the real book among them.
  for (std::size_t i = 0; i < copies.size(); ++i) {
    // Each copy is opened as a separate database and its ledger read in rowid order, the same way
    // Memos reads the book.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(copies[i].c_str(), &db), SQLITE_OK);
    std::string rows;
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db, "SELECT memo FROM ledger ORDER BY rowid", -1, &read, nullptr);
    while (sqlite3_step(read) == SQLITE_ROW)
      rows += std::string(rows.empty() ? "" : ",") +
              reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
    sqlite3_finalize(read);
    sqlite3_close(db);
    EXPECT_EQ(rows, memos[i]) << copies[i];
  }
  // The fixture left 'fuel', and the first loop pass added 'first' before any restore ran.
  EXPECT_EQ(memos[0], "fuel,first") << "the book as it was before any restore";
}

TEST_F(WholeRestoreTest, TheStaffAccessRecordComesBackOnlyForWhoMayManageSettings) {
  // The archive's staff access: switched on, with an owner's PIN.
  WriteFile(Data() / "tavuni_rbac.json", R"({"enabled":false,"marker":"before the backup"})");
  // A new archive that now includes tavuni_rbac.json with the "before the backup" marker.
  const Reply made = Post("/api/tavuni/backup/run-now", {{"passphrase", kPassphrase}});
  ASSERT_EQ(made.status, 200) << made.body;
  const std::string with_staff = made.Json()["localPath"];
  WriteFile(Data() / "tavuni_rbac.json", R"({"enabled":false,"marker":"today"})");

  // Called directly with false as its second argument, the restore skips tavuni_rbac.json. It
  // counts 4 files and leaves today's marker in place.
  ProgressJob job;
  const TSuiteAnswer kept =
      Manager().RestoreBackup({{"passphrase", kPassphrase}, {"filePath", with_staff}}, false, job);
  ASSERT_EQ(kept.status, 200) << kept.body;
  // The book, the business profile, the customers and the integrations.
  EXPECT_EQ(SuiteJson::parse(kept.body)["restoredFiles"], 4);
  EXPECT_EQ(ReadFile(Data() / "tavuni_rbac.json"), R"({"enabled":false,"marker":"today"})");

  // Through the route, with staff access off today, whoever restores may.
  const Reply restored = Restore({{"passphrase", kPassphrase}, {"filePath", with_staff}});
  // Through the route, with staff access off in the current file, tavuni_rbac.json is restored
  // too, making 5 files.
  ASSERT_EQ(restored.status, 200) << restored.body;
  EXPECT_EQ(restored.Json()["restoredFiles"], 5);
  EXPECT_EQ(ReadFile(Data() / "tavuni_rbac.json"),
            R"({"enabled":false,"marker":"before the backup"})");
}

TEST_F(WholeRestoreTest, BackupsAndRestoresReportTheirProgressUnderTheGivenId) {
  // The progressId names the progress entry that this run records, and it can be looked up by that
  // id afterwards.
  const Reply made = Post("/api/tavuni/backup/run-now",
                          {{"passphrase", kPassphrase}, {"progressId", "ui-backup-progress"}});
  ASSERT_EQ(made.status, 200);
  const std::optional<ProgressStatus> backed_up = Manager().Progress().Find("ui-backup-progress");
  ASSERT_TRUE(backed_up);
  EXPECT_EQ(backed_up->kind, "backup");
  EXPECT_FALSE(backed_up->running);
  EXPECT_TRUE(backed_up->ok);
  EXPECT_EQ(backed_up->message, made.Json()["message"]);
  // A finished backup's entry shows it has stopped running, succeeded, and ended in the "Sealing"
  // phase with done equal to total.
  EXPECT_EQ(backed_up->phase, "Sealing");
  EXPECT_EQ(backed_up->done, backed_up->total);

  const Reply restored = Restore(
      {{"passphrase", kPassphrase}, {"filePath", archive_}, {"progressId", "ui-restore-progress"}});
  ASSERT_EQ(restored.status, 200);
  const std::optional<ProgressStatus> restore = Manager().Progress().Find("ui-restore-progress");
  ASSERT_TRUE(restore);
  EXPECT_EQ(restore->kind, "restore");
  EXPECT_TRUE(restore->ok);
  EXPECT_EQ(restore->message, restored.Json()["message"]);
  // For a finished restore, both the message and Text() equal the reply's message.
  EXPECT_EQ(restore->Text(), restored.Json()["message"]);

  const Reply refused = Restore(
      {{"passphrase", "wrong-pass"}, {"filePath", archive_}, {"progressId", "ui-refused-one"}});
  ASSERT_EQ(refused.status, 403);
  const std::optional<ProgressStatus> failed = Manager().Progress().Find("ui-refused-one");
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->running);
  EXPECT_FALSE(failed->ok);
  EXPECT_EQ(failed->message, "Incorrect backup password or damaged backup file.");
  // A refused restore still records its entry as stopped and failed, and leaves no restore of that
  // kind running.
  EXPECT_FALSE(Manager().Progress().NewestRunning("restore"));
}

testing::CannedAnswer Canned(int status, const std::string& body) {
  // Only status and body are set; every other field keeps its default.
  testing::CannedAnswer answer;
  answer.status = status;
  answer.body = body;
  return answer;
}

class CloudRoutesTest : public BackupRestoreTest {
 protected:
  // An archive in the stand-in's vault of kim@example.com, uploaded by a run.
  std::string UploadOne() {
    // A run that also uploads, so the service holds one backup for that account. The passphrase
    // stays stored in the configuration.
    const Reply made = Post(
        "/api/tavuni/backup/run-now",
        {{"passphrase", kPassphrase}, {"cloudEmail", "kim@example.com"}, {"uploadToCloud", true}});
    EXPECT_TRUE(made.Json()["cloudSaved"]) << made.body;
    const SuiteJson listed = service_.CloudBackupsOf("kim@example.com");
    // The id of the newest listed backup, or an empty string when the upload left nothing. In that
    // case the test's later checks fail on the id.
    return listed.empty() ? std::string() : listed.back()["id"].get<std::string>();
  }
  SuiteJson LastBody(const std::string& path) {
    // The body of the latest request to path, parsed, or a null value if none was made.
    const auto requests = service_.RequestsTo(path);
    return requests.empty() ? SuiteJson() : SuiteJson::parse(requests.back().body);
  }

  testing::StandInService service_;
  // Declared after service_, so it is built once service_ exists and is destroyed before it.
  testing::UseStandInService use_{service_};
  // The prefix of this app's cloud backup paths on the service.
  const std::string base_ = "/api/suite/orvanta/cloud-backup/";
};

TEST_F(CloudRoutesTest, StatusSendsTheProofOnlyWhenAPassphraseIsKnown) {
  const std::string id = UploadOne();
  // The email is sent padded and mixed-case. The request to the service carries it trimmed and
  // lowercased.
  const Reply listed =
      Post("/api/tavuni/backup/cloud/status", {{"cloudEmail", " Kim@Example.com "}});
  EXPECT_EQ(listed.status, 200);
  EXPECT_EQ(listed.Json()["backups"][0]["id"], id) << listed.body;
  // The run stored the passphrase, so the proof goes with the request.
  EXPECT_EQ(LastBody(base_ + "status"),
            (SuiteJson{{"email", "kim@example.com"},
                       {"machine_id", Manager().MachineId()},
                       {"vault_proof", CloudProof("orvanta", "kim@example.com", kPassphrase)}}));

  // Another installation, nothing configured: no proof, the machine's vault.
  WriteFile(Data() / "tavuni_backup_config.json", "{}");
  // With an empty configuration and no email, the request carries an empty email and no
  // vault_proof field at all.
  ASSERT_EQ(Post("/api/tavuni/backup/cloud/status", SuiteJson::object()).status, 200);
  EXPECT_EQ(LastBody(base_ + "status"),
            (SuiteJson{{"email", ""}, {"machine_id", Manager().MachineId()}}));
}

TEST_F(CloudRoutesTest, ACloudBackupRestoresAndIsDeleted) {
  const std::string id = UploadOne();
  Exec("DELETE FROM ledger;");
  // Deleting every memo first lets the check of 'rent' show that the cloud copy really came back.
  const Reply restored = Post("/api/tavuni/backup/cloud/restore", {{"backupId", id}});
  ASSERT_EQ(restored.status, 200) << restored.body;
  EXPECT_TRUE(restored.Json()["ok"]);
  EXPECT_EQ(Memos(), "rent");
  // The download is requested with as_json set to true.
  EXPECT_EQ(LastBody(base_ + "download/" + id)["as_json"], true);

  // The id is sent padded with spaces, and the delete still finds the backup, so it is trimmed.
  const Reply deleted = Post("/api/tavuni/backup/cloud/delete", {{"backupId", " " + id + " "}});
  EXPECT_EQ(deleted.status, 200);
  EXPECT_EQ(deleted.body, R"({"ok":true,"deleted":true})");
  EXPECT_TRUE(service_.CloudBackupsOf("kim@example.com").empty());
  // An id with a slash travels as one path segment.
  Post("/api/tavuni/backup/cloud/delete", {{"backupId", "a/b"}});
  // The request for "a/b" reaches delete/a/b once, and its body includes vault_proof because the
  // run's passphrase is still stored.
  EXPECT_EQ(service_.RequestsTo(base_ + "delete/a/b").size(), 1u);
  EXPECT_NE(service_.Requests().back().body.find("vault_proof"), std::string::npos);
}

TEST_F(CloudRoutesTest, RefusalsAndTheServicesOwnAnswers) {
  const std::string id = UploadOne();
  const std::map<std::string, std::string> before = Everything();
  struct Case {
    std::string route;
    SuiteJson body;
    std::string canned_path;  // "" for the stand-in's own answer
    testing::CannedAnswer canned;
    int status;
    std::string answer;
  };
  // Blank or missing ids are refused before the service is asked. An unknown id gets the service's
  // own 404. Canned answers show the service's status and body passed through verbatim, even when
  // the body has no "error". A 200 that is not JSON becomes 502, and a blank backup_base64 becomes
  // 404.
  const std::vector<Case> cases = {
      {"restore",
       {{"backupId", " "}},
       "",
       {},
       422,
       R"({"ok":false,"error":"Select a Remote Cloud backup to restore."})"},
      {"delete", SuiteJson::object(), "", {}, 422, R"({"ok":false,"error":"Missing backup ID."})"},
      {"restore",
       {{"backupId", "bk-404"}},
       "",
       {},
       404,
       R"({"ok":false,"error":"No such backup."})"},
      {"restore",
       {{"backupId", id}},
       base_ + "download/" + id,
       Canned(401, R"({"ok":false,"error":"Sign in again."})"),
       401,
       R"({"ok":false,"error":"Sign in again."})"},
      {"restore",
       {{"backupId", id}},
       base_ + "download/" + id,
       Canned(200, "not json"),
       502,
       R"({"ok":false,"error":"Could not read Remote Cloud backup."})"},
      {"restore",
       {{"backupId", id}},
       base_ + "download/" + id,
       Canned(200, R"({"ok":true,"backup_base64":"  "})"),
       404,
       R"({"ok":false,"error":"Remote Cloud backup copy was empty."})"},
      {"status", SuiteJson::object(), base_ + "status",
       Canned(429, R"({"ok":false,"error":"Slow down"})"), 429,
       R"({"ok":false,"error":"Slow down"})"},
      {"delete",
       {{"backupId", id}},
       base_ + "delete/" + id,
       Canned(409, R"({"busy":true})"),
       409,
       R"({"busy":true})"},
  };
  for (const Case& item : cases) {
    // Clears the previous case's canned answer, so each case sees only its own.
    service_.ClearAnswers();
    if (!item.canned_path.empty()) service_.SetAnswer(item.canned_path, item.canned);
    const Reply reply = Post("/api/tavuni/backup/cloud/" + item.route, item.body);
    EXPECT_EQ(reply.status, item.status) << item.answer;
    EXPECT_EQ(reply.body, item.answer);
    // No case, including the failed cloud restores, may change any record file or the book.
    EXPECT_EQ(Everything(), before) << item.answer;
  }
  service_.ClearAnswers();

  // Without a passphrase anywhere, a cloud backup cannot be unlocked.
  WriteFile(Data() / "tavuni_backup_config.json", "{}");
  // With nothing stored and no passphrase in the request, the cloud restore is refused before
  // anything is downloaded.
  const Reply locked = Post("/api/tavuni/backup/cloud/restore", {{"backupId", id}});
  EXPECT_EQ(locked.status, 422);
  EXPECT_EQ(locked.Json()["error"],
            "Enter your Backup Password (at least 4 characters) to unlock and restore this cloud "
            "backup.");
}

TEST_F(CloudRoutesTest, AnUnreachableServiceAnswers503) {
  const std::string id = UploadOne();
  // Points the cloud host at a local port that the test expects to have no listener, for this
  // block only.
  testing::ScopedEnvironment nowhere("ORVANTA_HOST_CLOUD_BACKUP",
                                     "http://127.0.0.1:" + std::to_string(testing::FreePort()));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"status", "Could not connect to Remote Cloud right now. Check your internet connection."},
      {"restore", "Could not download backup from Remote Cloud. Check your internet connection."},
      {"delete", "Could not connect to Remote Cloud right now."},
  };
  for (const auto& [route, error] : cases) {
    const Reply reply = Post("/api/tavuni/backup/cloud/" + route, {{"backupId", id}});
    // Each route answers 503 with its own connection message, and the book keeps its rows.
    EXPECT_EQ(reply.status, 503) << route;
    EXPECT_EQ(reply.body, SuiteJson({{"ok", false}, {"error", error}}).dump());
  }
  EXPECT_EQ(Memos(), "rent");
}

}  // namespace
}  // namespace orvanta
