// Backups on demand and on schedule through the suite routes: what an
// archive holds, where it goes, pruning, the configuration's rules and its
// sealed passphrase, the schedule tick, the status list, the folder chooser
// and downloads.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "backup/sealed_backup.h"
#include "base/byte_encoding.h"
#include "base/text_util.h"
#include "platform/process_paths.h"
#include "platform/secret_store.h"
#include "suite/backup_cloud.h"
#include "suite/backup_config.h"
#include "suite/suite_fixture.h"
#include "suite/suite_text.h"
#include "support/fake_program.h"
#include "support/stand_in_service.h"
#include "support/test_support.h"
#include "support/test_system.h"

namespace orvanta {
namespace {

constexpr const char* kPassphrase = "kima-ledger-2026";

class BackupRoutesTest : public SuiteManagerTest {
 protected:
  // Every test starts with this file present. It is one of the record files an archive packs,
  // which is why it shows up in the archives of the first two tests even though neither test
  // writes it.
  BackupRoutesTest() {
    // Notices are logged but not shown on this desktop.
    WriteFile(Data() / "tavuni_integrations.json", R"({"notificationsEnabled":false})");
  }

  fs::path Data() const { return app_dir() / "data"; }
  fs::path ConfigFile() const { return Data() / "tavuni_backup_config.json"; }
  // Reads and parses the file again on each call, so every check sees whatever the routes wrote
  // last rather than a cached copy.
  SuiteJson StoredConfig() const { return SuiteJson::parse(ReadFile(ConfigFile())); }

  // Sends the body as dumped JSON with an empty query string. All backup writes go through this
  // helper.
  Reply Post(const std::string& path, const SuiteJson& body) {
    return Call("POST", path, "", body.dump());
  }
  Reply RunNow(const SuiteJson& body) { return Post("/api/tavuni/backup/run-now", body); }
  Reply SaveConfig(const SuiteJson& body) { return Post("/api/tavuni/backup/config", body); }

  // A book that the accounting store holds open in WAL mode, with its last
  // change still only in the log, and the files that lie beside it.
  void MakeLiveBook() {
    // The handle stays open until the fixture is destroyed, so each backup taken afterwards sees a
    // database that still has a live connection.
    ASSERT_EQ(sqlite3_open((Data() / "orvanta.sqlite3").string().c_str(), &book_), SQLITE_OK);
    // WAL mode with automatic checkpoints off keeps the inserted row only in the -wal log. A plain
    // byte copy of orvanta.sqlite3 would lack it, so the first test can tell a real snapshot from
    // a file copy.
    ASSERT_EQ(sqlite3_exec(book_,
                           "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                           "CREATE TABLE ledger(memo TEXT); INSERT INTO ledger VALUES('rent');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Of these four files, only tavuni_business.json ends up in the archive. The .bak copy, the
    // notifications list and notes.txt are written so the first test can show they are left out.
    WriteFile(Data() / "orvanta.sqlite3.bak", "old copy");
    WriteFile(Data() / "tavuni_business.json", R"({"name":"Kima Traders"})");
    WriteFile(Data() / "tavuni_notifications.json", "[]");
    WriteFile(Data() / "notes.txt", "not a record file");
  }

  // The archive inside a sealed file.
  static SuiteJson OpenArchive(const fs::path& file, const std::string& passphrase) {
    std::string plain;
    std::string error;
    // EXPECT rather than ASSERT, so a failed decryption is recorded but the caller still gets a
    // value.
    EXPECT_TRUE(backup::DecryptBackup(ReadFile(file), passphrase, plain, error)) << error;
    // An empty plaintext is parsed as an empty object, so lookups on a failed archive compare
    // against null instead of throwing a parse error.
    return SuiteJson::parse(plain.empty() ? "{}" : plain);
  }

  ~BackupRoutesTest() override {
    // book_ is only set by MakeLiveBook, so most tests skip this close.
    if (book_ != nullptr) sqlite3_close(book_);
  }

  sqlite3* book_ = nullptr;
  // Sealing uses a key of this test's own, never the user's.
  testing::ScopedEnvironment config_{"XDG_CONFIG_HOME", (root_.path() / "config").string()};
};

// Returns the memo of the first row of ledger, or an empty string if the open, the prepare or the
// step fails.
std::string FileMemo(const fs::path& database) {
  sqlite3* db = nullptr;
  std::string memo;
  if (sqlite3_open(database.string().c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* read = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT memo FROM ledger", -1, &read, nullptr) == SQLITE_OK &&
        sqlite3_step(read) == SQLITE_ROW)
      memo = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
    // sqlite3_finalize and sqlite3_close both accept a null pointer. Close also runs after a
    // failed open, because sqlite3_open can still hand back a handle that must be released.
    sqlite3_finalize(read);
  }
  sqlite3_close(db);
  return memo;
}

TEST_F(BackupRoutesTest, ABackupHoldsTheBookSnapshotAndTheRecordFilesOnly) {
  MakeLiveBook();
  // The padded passphrase must be trimmed before sealing, because OpenArchive below decrypts with
  // the bare kPassphrase. downloadBase64 asks for the sealed bytes to come back in the reply as
  // well.
  const Reply reply =
      RunNow({{"passphrase", std::string(" ") + kPassphrase + " "}, {"downloadBase64", true}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  const SuiteJson answer = reply.Json();
  // The keys are gathered in iteration order and compared as a vector, so the test pins both which
  // members the reply has and the order they come in.
  std::vector<std::string> keys;
  for (const auto& [key, value] : answer.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"ok", "fileName", "localPath", "networkPath", "networkSaved",
                                      "cloudSaved", "cloudError", "packedFiles", "sizeBytes",
                                      "status", "message", "dataBase64"}));
  EXPECT_EQ(answer["status"], "ok");
  const std::string name = answer["fileName"];
  EXPECT_EQ(answer["message"], "Backup saved safely on this device (" + name + ").");
  // Later tests seed names of the same shape, orvanta_ followed by a date part, a time part and
  // .tvnbkp; pruning and downloads rely on that shape.
  EXPECT_TRUE(name.starts_with("orvanta_") && name.ends_with(".tvnbkp")) << name;
  const fs::path local = app_dir() / "backups" / name;
  EXPECT_EQ(fs::path(answer["localPath"].get<std::string>()), local);
  // sizeBytes is the size of the sealed file on disk, not of the decrypted archive.
  EXPECT_EQ(answer["sizeBytes"], fs::file_size(local));
  std::string downloaded;
  ASSERT_TRUE(Base64DecodeText(answer["dataBase64"].get<std::string>(), downloaded));
  // The downloaded copy must be byte-for-byte the file saved in the local backups folder.
  EXPECT_EQ(downloaded, ReadFile(local));

  const SuiteJson archive = OpenArchive(local, kPassphrase);
  EXPECT_EQ(archive["appSlug"], "orvanta");
  EXPECT_EQ(archive["version"], "1.2.0");
  std::set<std::string> packed;
  for (const SuiteJson& file : archive["files"]) {
    packed.insert(file["name"].get<std::string>());
    std::string content;
    ASSERT_TRUE(Base64DecodeText(file["dataBase64"].get<std::string>(), content));
    // Each entry's size must equal the length of its decoded content, so a reader can check an
    // entry without the file list.
    EXPECT_EQ(file["size"], content.size());
    if (file["name"] == "orvanta.sqlite3") {
      EXPECT_EQ(file["kind"], "sqlite");
      // The snapshot is written to a separate path and reopened. "rent" can only be read back if
      // the logged change was folded into the packed database.
      WriteFile(root_.path() / "restored.sqlite3", content);
      EXPECT_EQ(FileMemo(root_.path() / "restored.sqlite3"), "rent")
          << "the snapshot holds the change that was only in the log";
    }
  }
  // An exact set: the .bak copy, the notifications list and notes.txt must all be absent, and no
  // other file may slip in.
  EXPECT_EQ(packed, (std::set<std::string>{"orvanta.sqlite3", "tavuni_business.json",
                                           "tavuni_integrations.json"}));
  EXPECT_EQ(answer["packedFiles"], 3);

  // The outcome is recorded, and the given passphrase kept sealed.
  const SuiteJson stored = StoredConfig();
  EXPECT_EQ(stored["lastBackupStatus"], "ok");
  EXPECT_EQ(fs::path(stored["lastBackupFile"].get<std::string>()), local);
  EXPECT_TRUE(platform::IsProtectedSecret(stored["passphrase"].get<std::string>()));
  EXPECT_EQ(ReadFile(ConfigFile()).find(kPassphrase), std::string::npos);
  // The notice is logged even though the constructor turned notifications off. It is the first
  // entry, although the list started as "[]".
  const SuiteJson notices = SuiteJson::parse(ReadFile(Data() / "tavuni_notifications.json"));
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices[0]["title"], "Orvanta Backup Saved");
  EXPECT_EQ(notices[0]["kind"], "backup");
}

TEST_F(BackupRoutesTest, ADatabaseThatCannotBeCopiedIsLeftOutAndTheRunWarns) {
  // 4096 bytes of 'x' is not a readable SQLite file, yet its .db name makes it a database to copy.
  // It shows that a failed copy is skipped instead of failing the whole run.
  WriteFile(Data() / "broken.db", std::string(4096, 'x'));
  WriteFile(Data() / "tavuni_business.json", "{}");
  const SuiteJson answer = RunNow({{"passphrase", kPassphrase}}).Json();
  // With no book present, the two record files are the only entries.
  EXPECT_EQ(answer["packedFiles"], 2);  // the business profile and the integration settings
  EXPECT_EQ(answer["status"], "warning");
  EXPECT_TRUE(answer["message"].get<std::string>().ends_with(
      "). Not included (could not be read): broken.db."))
      << answer["message"];
  const SuiteJson archive = OpenArchive(answer["localPath"].get<std::string>(), kPassphrase);
  for (const SuiteJson& file : archive["files"]) EXPECT_NE(file["name"], "broken.db");
}

TEST_F(BackupRoutesTest, AShortPassphraseRunsNothing) {
  // " abc " trims to three characters and "123456789" is one short of ten, so both get the "new
  // password" wording. An empty body with nothing stored gets the "enter a password" wording
  // instead.
  const std::vector<std::pair<SuiteJson, const char*>> cases = {
      {{{"passphrase", " abc "}}, "A new backup password needs at least 10 characters."},
      {{{"passphrase", "123456789"}}, "A new backup password needs at least 10 characters."},
      {SuiteJson::object(), "Enter a backup password of at least 10 characters."},
  };
  for (const auto& [body, error] : cases) {
    const Reply reply = RunNow(body);
    EXPECT_EQ(reply.status, 422) << body.dump();
    EXPECT_EQ(reply.Json()["error"], error) << body.dump();
  }
  // A refused run writes neither a configuration file nor an archive.
  EXPECT_FALSE(fs::exists(ConfigFile()));
  EXPECT_TRUE(fs::is_empty(app_dir() / "backups"));
}

TEST_F(BackupRoutesTest, AnOlderShortPassphraseStillBacksUp) {
  // Saved before new passwords needed ten characters: it still runs, typed or not.
  WriteFile(ConfigFile(), R"({"passphrase":"kima"})");
  // In the second body, the padded " kima " trims to the stored value, so it is not treated as a
  // new, too-short password.
  for (const SuiteJson& body : {SuiteJson::object(), SuiteJson{{"passphrase", " kima "}}}) {
    const Reply reply = RunNow(body);
    ASSERT_EQ(reply.status, 200) << reply.body;
    // The archive opens with the four-character password, which shows that the stored value, and
    // not some lengthened form, did the sealing.
    EXPECT_EQ(OpenArchive(reply.Json()["localPath"].get<std::string>(), "kima")["magic"],
              "TAVUNI_BACKUP_ARCHIVE_V1");
  }
  // Replacing it needs a password of the new length.
  EXPECT_EQ(SaveConfig({{"passphrase", "kima2"}}).status, 422);
  EXPECT_TRUE(Call("GET", "/api/tavuni/backup/status").Json()["config"]["passphraseConfigured"]);
}

TEST_F(BackupRoutesTest, TheFirstPassphraseTurnsDailyBackupsOn) {
  // Saving other settings before any password leaves automatic backups off.
  ASSERT_EQ(SaveConfig({{"keepCount", 12}}).status, 200);
  EXPECT_FALSE(StoredConfig()["enabled"]);
  // The first password switches automatic backups on, with a daily interval and a next run already
  // scheduled.
  const Reply set = SaveConfig({{"passphrase", kPassphrase}});
  ASSERT_EQ(set.status, 200) << set.body;
  EXPECT_TRUE(StoredConfig()["enabled"]);
  EXPECT_EQ(StoredConfig()["interval"], "daily");
  EXPECT_GT(StoredConfig()["nextBackupEpoch"].get<std::int64_t>(), 0);
  // Switched off by hand, a later new password leaves it off.
  ASSERT_EQ(SaveConfig({{"enabled", false}}).status, 200);
  // Once backups were switched off explicitly, a later password change does not switch them back
  // on.
  ASSERT_EQ(SaveConfig({{"passphrase", "another-ledger-2027"}}).status, 200);
  EXPECT_FALSE(StoredConfig()["enabled"]);
  // A first password sent with the box unticked is kept off.
  fs::remove(ConfigFile());
  // With the file removed, this is a first password again, but the explicit false wins over the
  // automatic switch-on.
  ASSERT_EQ(SaveConfig({{"passphrase", kPassphrase}, {"enabled", false}}).status, 200);
  EXPECT_FALSE(StoredConfig()["enabled"]);
}

TEST_F(BackupRoutesTest, AnUnreachableSecondFolderWarnsAndTheLocalCopyStands) {
  // A plain file stands where the drive's folder would be, so creating drive/Backups below it must
  // fail.
  WriteFile(root_.path() / "drive", "a file where the drive's folder should be");
  const std::string network = (root_.path() / "drive" / "Backups").string();
  const SuiteJson answer = RunNow({{"passphrase", kPassphrase}, {"networkFolder", network}}).Json();
  EXPECT_EQ(answer["status"], "warning");
  EXPECT_FALSE(answer["networkSaved"]);
  EXPECT_EQ(answer["networkPath"], "");
  const std::string message = answer["message"];
  EXPECT_TRUE(message.starts_with("Saved on this device (" + answer["fileName"].get<std::string>() +
                                  "), but your Drive / shared folder was unreachable: "))
      << message;
  EXPECT_TRUE(fs::exists(answer["localPath"].get<std::string>()));
  // The failure is only a warning, and the unreachable folder is still remembered, unlike a failed
  // local folder in the test below.
  EXPECT_EQ(StoredConfig()["lastBackupStatus"], "warning");
  EXPECT_EQ(StoredConfig()["networkFolder"], network);

  // A reachable second folder gets its copy.
  const fs::path drive = root_.path() / "Drive Sync";
  // There is no passphrase in this body; the run uses the one sealed by the first run. The "Drive
  // Sync" folder does not exist yet, so the run must create it, and the local copy goes to a new
  // folder under the test root.
  const SuiteJson saved =
      RunNow({{"networkFolder", drive.string()}, {"localFolder", (root_.path() / "pc").string()}})
          .Json();
  EXPECT_EQ(saved["status"], "ok");
  EXPECT_TRUE(saved["networkSaved"]);
  // Both destinations get the same sealed bytes under the same file name.
  EXPECT_EQ(ReadFile(drive / saved["fileName"].get<std::string>()),
            ReadFile(root_.path() / "pc" / saved["fileName"].get<std::string>()));
  EXPECT_TRUE(saved["message"].get<std::string>().starts_with(
      "Backup saved safely to Device & Your Drive folder ("));
}

TEST_F(BackupRoutesTest, RunsUploadToTheRemoteCloudAndNoteWhatWentWrong) {
  testing::StandInService service;
  testing::UseStandInService use(service);
  // A shell's own variable, which programs on Linux do not see unless it is
  // exported: the device is named by the system's host name all the same.
  testing::ScopedEnvironment shell_name("HOSTNAME", "not-the-host-name");
  const std::string upload_path = "/api/suite/orvanta/cloud-backup/upload";
  // The email is padded and mixed case, to show it is trimmed and lowercased both in the upload
  // and in the stored configuration.
  const SuiteJson answer = RunNow({{"passphrase", kPassphrase},
                                   {"cloudEmail", " Kim@Example.COM "},
                                   {"uploadToCloud", true}})
                               .Json();
  EXPECT_TRUE(answer["cloudSaved"]) << answer.dump();
  EXPECT_EQ(answer["cloudError"], "");
  EXPECT_EQ(answer["status"], "ok");
  EXPECT_EQ(answer["message"], "Backup saved safely to Device & Remote Cloud (" +
                                   answer["fileName"].get<std::string>() + ").");
  const std::vector<testing::RecordedRequest> uploads = service.RequestsTo(upload_path);
  ASSERT_EQ(uploads.size(), 1u);
  // The raw body is searched for the clear passphrase before parsing, so it cannot hide in any
  // member.
  EXPECT_EQ(uploads[0].body.find(kPassphrase), std::string::npos) << "only the proof travels";
  const SuiteJson body = SuiteJson::parse(uploads[0].body);
  EXPECT_EQ(body["email"], "kim@example.com");
  // The proof is the lowercase SHA-256 hex of a fixed prefix, the slug, the normalised email and
  // the passphrase, joined by "|".
  EXPECT_EQ(
      body["vault_proof"],
      Sha256HexLower(std::string("TVN-CLOUD-PROOF-V1|orvanta|kim@example.com|") + kPassphrase));
  EXPECT_EQ(body["filename"], answer["fileName"]);
  EXPECT_EQ(body["app_version"], "1.2.0");
  ASSERT_FALSE(Trim(platform::HostName()).empty());
  // The device name must be the system host name, trimmed, not the HOSTNAME value set above.
  EXPECT_EQ(body["device_name"], Trim(platform::HostName()));
  std::string uploaded;
  ASSERT_TRUE(Base64DecodeText(body["backup_base64"].get<std::string>(), uploaded));
  EXPECT_EQ(uploaded, ReadFile(answer["localPath"].get<std::string>()));
  EXPECT_EQ(StoredConfig()["cloudEmail"], "kim@example.com");
  // A successful upload records the same time as the local backup.
  EXPECT_EQ(StoredConfig()["lastCloudBackupAt"], StoredConfig()["lastBackupAt"]);

  // The service's refusals come through as a warning; the local copy stands.
  struct Case {
    int status;
    std::string body;
    std::string note;
  };
  // Three refusals. A JSON error string is trimmed and used as the note. A body that is not JSON,
  // or a reply with ok false and no error, gets a generic note carrying the HTTP code, even for a
  // 200.
  const std::vector<Case> cases = {
      {507, R"({"ok":false,"error":" Vault full "})", "Vault full"},
      {500, "gateway trouble", "Remote Cloud upload did not complete (code 500)."},
      {200, R"({"ok":false})", "Remote Cloud upload did not complete (code 200)."},
  };
  // Turning the cloud on in the configuration lets the runs below upload with an empty body, using
  // the stored email and passphrase.
  ASSERT_EQ(SaveConfig({{"remoteCloudEnabled", true}}).status, 200);
  for (const Case& item : cases) {
    testing::CannedAnswer canned;
    canned.status = item.status;
    canned.body = item.body;
    // The canned answer for the upload path is replaced on each pass, so each case sees only its
    // own reply.
    service.SetAnswer(upload_path, canned);
    const SuiteJson refused = RunNow(SuiteJson::object()).Json();  // the configuration asks
    EXPECT_FALSE(refused["cloudSaved"]);
    EXPECT_EQ(refused["cloudError"], item.note);
    EXPECT_EQ(refused["status"], "warning");
    EXPECT_EQ(refused["message"], "Backup saved safely on this device (" +
                                      refused["fileName"].get<std::string>() +
                                      "). Remote Cloud note: " + item.note);
    EXPECT_TRUE(fs::exists(refused["localPath"].get<std::string>()));
  }

  // No service at all.
  testing::ScopedEnvironment nowhere("ORVANTA_HOST_CLOUD_BACKUP",
                                     "http://127.0.0.1:" + std::to_string(testing::FreePort()));
  const SuiteJson offline = RunNow(SuiteJson::object()).Json();
  EXPECT_EQ(offline["status"], "warning");
  EXPECT_EQ(
      offline["cloudError"],
      "Could not connect to Remote Cloud right now. Your backup is still saved safely on this "
      "device.");
  // The proof helper trims the passphrase too and normalises the email, so " pw12 " and the
  // mixed-case email give the same proof as their plain forms.
  EXPECT_EQ(CloudProof("orvanta", " Kim@Example.COM ", " pw12 "),
            Sha256HexLower("TVN-CLOUD-PROOF-V1|orvanta|kim@example.com|pw12"));
}

TEST_F(BackupRoutesTest, AnUnwritableLocalFolderFailsTheRunAndSaysSo) {
  // As in the network case, a file blocks the folder path. A local failure, however, ends the
  // whole run with a 500.
  WriteFile(root_.path() / "blocker", "x");
  const std::string local = (root_.path() / "blocker" / "sub").string();
  const Reply reply = RunNow({{"passphrase", kPassphrase}, {"localFolder", local}});
  EXPECT_EQ(reply.status, 500);
  const std::string error = reply.Json()["error"];
  EXPECT_TRUE(
      error.starts_with("Could not save backup to " + local + " (Could not create directory"))
      << error;
  const SuiteJson stored = StoredConfig();
  EXPECT_EQ(stored["lastBackupStatus"], "error");
  EXPECT_TRUE(
      stored["lastBackupMessage"].get<std::string>().starts_with("Local folder write failed: "));
  // Unlike the network folder, a local folder that could not be written is not kept, so the next
  // run falls back to the default.
  EXPECT_EQ(stored["localFolder"], "") << "a folder that failed is not remembered";
}

TEST_F(BackupRoutesTest, RunsPruneThisApplicationsArchivesUnlessKeepCountIsOne) {
  const fs::path folder = app_dir() / "backups";
  // Four archives of this application plus one of another application, all seeded before the first
  // run.
  for (const char* name : {"orvanta_20200101_000000.tvnbkp", "orvanta_20200102_000000.tvnbkp",
                           "orvanta_20200103_000000.tvnbkp", "orvanta_20200104_000000.tvnbkp",
                           "other_20200101_000000.tvnbkp"})
    WriteFile(folder / name, "old");
  // Written by hand: the route would not take a keep count under 3.
  WriteFile(ConfigFile(), R"({"passphrase":"abcd","keepCount":1})");
  // With keepCount 1 nothing is pruned: four seeded archives, plus the other application's
  // archive, plus the new one make six entries.
  ASSERT_EQ(RunNow(SuiteJson::object()).status, 200);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 6);

  // Three is the lowest count the route accepts. Either 6 orvanta archives keep the two runs and
  // the newest seeded one, or, if both runs wrote the same name, 5 keep one run and the two newest
  // seeded ones. In both cases the two oldest seeded archives go.
  ASSERT_EQ(SaveConfig({{"keepCount", 3}}).status, 200);
  const SuiteJson answer = RunNow(SuiteJson::object()).Json();
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder))
    left.insert(entry.path().filename().string());
  // Three of this application's archives stay (two runs within one second
  // write the same name, so the first run's archive may be the second's).
  EXPECT_EQ(left.size(), 4u);
  EXPECT_TRUE(left.contains("other_20200101_000000.tvnbkp"));
  EXPECT_TRUE(left.contains(answer["fileName"].get<std::string>()));
  EXPECT_FALSE(left.contains("orvanta_20200101_000000.tvnbkp"));
  EXPECT_FALSE(left.contains("orvanta_20200102_000000.tvnbkp"));
}

TEST_F(BackupRoutesTest, IntervalsByName) {
  // Names are trimmed and matched without regard to case. Any unknown name, "monthly" and the
  // empty string all fall back to daily's 86400 seconds.
  const std::vector<std::pair<const char*, std::int64_t>> cases = {
      {"hourly", 3600},   {"6hours", 21600}, {" Weekly ", 604800}, {"daily", 86400},
      {"monthly", 86400}, {"", 86400},       {"HOURLY", 3600}};
  for (const auto& [name, seconds] : cases) EXPECT_EQ(BackupIntervalSeconds(name), seconds) << name;
}

TEST_F(BackupRoutesTest, SavingTheConfigurationFollowsItsRules) {
  // Automatic backups need a passphrase first; nothing is saved.
  const Reply refused = SaveConfig({{"enabled", true}, {"passphrase", "  "}});
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.Json()["error"],
            "Set a backup password (at least 10 characters) before turning on automatic backups.");
  EXPECT_FALSE(fs::exists(ConfigFile()));

  struct Case {
    SuiteJson request;
    const char* key;
    SuiteJson stored;
  };
  // Each case is saved on its own and only its one key is checked. Intervals are normalised and
  // unknown ones become daily. keepCount is clamped to 3..365 and fractions are truncated. A
  // string where a number is expected gives the default 30, and a string "true" where a boolean is
  // expected gives false. Blank folders mean none for the network and the default backups folder
  // for the local one.
  const std::vector<Case> cases = {
      {{{"interval", " Weekly "}}, "interval", "weekly"},
      {{{"interval", "monthly"}}, "interval", "daily"},
      {{{"interval", 7}}, "interval", "daily"},
      {{{"keepCount", 1}}, "keepCount", 3},
      {{{"keepCount", 999}}, "keepCount", 365},
      {{{"keepCount", 12.7}}, "keepCount", 12},
      {{{"keepCount", "12"}}, "keepCount", 30},
      {{{"cloudEmail", " Kim@Example.COM "}}, "cloudEmail", "kim@example.com"},
      {{{"networkFolder", "  "}}, "networkFolder", ""},
      {{{"localFolder", " "}}, "localFolder", app_dir().string() + "/backups/"},
      {{{"remoteCloudEnabled", "true"}}, "remoteCloudEnabled", false},
  };
  for (const Case& item : cases) {
    const Reply reply = SaveConfig(item.request);
    ASSERT_EQ(reply.status, 200) << item.request.dump();
    SuiteJson stored = StoredConfig()[item.key];
    // Both sides are compared in lexically normal form, so a trailing separator or a doubled slash
    // in the stored default path does not fail the check.
    if (std::string(item.key) == "localFolder")
      stored = fs::path(stored.get<std::string>()).lexically_normal().string();
    const SuiteJson expected =
        std::string(item.key) == "localFolder"
            ? SuiteJson(fs::path(item.stored.get<std::string>()).lexically_normal().string())
            : item.stored;
    EXPECT_EQ(stored, expected) << item.request.dump();
  }

  // Turning automatic backups on schedules the next run one interval ahead;
  // an empty passphrase keeps the one stored.
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  ASSERT_EQ(SaveConfig({{"passphrase", kPassphrase}, {"interval", "hourly"}}).status, 200);
  // The blank passphrase keeps the stored one, which is why enabling succeeds here while the same
  // blank value was refused at the top of the test.
  const Reply on =
      SaveConfig({{"enabled", true}, {"passphrase", "  "}, {"notificationsEnabled", true}});
  ASSERT_EQ(on.status, 200) << on.body;
  const std::int64_t next = StoredConfig()["nextBackupEpoch"];
  EXPECT_GE(next, before + 3600);
  EXPECT_LE(next, static_cast<std::int64_t>(std::time(nullptr)) + 3600);
  const SuiteJson status = on.Json()["config"];
  EXPECT_TRUE(status["passphraseConfigured"]);
  // The next run time is also reported as a fixed-width 19-character text.
  EXPECT_EQ(status["nextBackupAt"].get<std::string>().size(), 19u);
  EXPECT_TRUE(status["notificationsEnabled"]);
  // The notifications switch is written through to the separate integrations file, not only to the
  // backup configuration.
  EXPECT_TRUE(
      SuiteJson::parse(ReadFile(Data() / "tavuni_integrations.json"))["notificationsEnabled"]);

  ASSERT_EQ(SaveConfig({{"enabled", false}, {"notificationsEnabled", false}}).status, 200);
  // Turning backups off clears the next run time to 0, and notifications are switched back off in
  // the integrations file as well.
  EXPECT_EQ(StoredConfig()["nextBackupEpoch"], 0);
  EXPECT_FALSE(
      SuiteJson::parse(ReadFile(Data() / "tavuni_integrations.json"))["notificationsEnabled"]);
}

TEST_F(BackupRoutesTest, ThePassphraseNeverRestsOrAnswersInClear) {
  // A clear value from an older file is used as it is...
  WriteFile(ConfigFile(), std::string(R"({"passphrase":")") + kPassphrase +
                              R"(","enabled":"yes","keepCount":"9","interval":5})");
  const Reply status = Call("GET", "/api/tavuni/backup/status");
  ASSERT_EQ(status.status, 200);
  // The status reply is searched as raw text, so the passphrase cannot leak in any member.
  EXPECT_EQ(status.body.find(kPassphrase), std::string::npos);
  const SuiteJson config = status.Json()["config"];
  EXPECT_EQ(config["passphraseMask"], "********");
  EXPECT_TRUE(config["passphraseConfigured"]);
  // ...members of the wrong type count as missing...
  EXPECT_FALSE(config["enabled"]);
  EXPECT_EQ(config["keepCount"], 30);
  EXPECT_EQ(config["interval"], "daily");
  EXPECT_EQ(config["lastBackupStatus"], "never");
  // ...and it is sealed at the next write.
  const Reply saved = SaveConfig({{"keepCount", 10}});
  EXPECT_EQ(saved.body.find(kPassphrase), std::string::npos);
  EXPECT_EQ(ReadFile(ConfigFile()).find(kPassphrase), std::string::npos);
  EXPECT_TRUE(platform::IsProtectedSecret(StoredConfig()["passphrase"].get<std::string>()));
  // The rewritten file is pretty-printed with two-space indentation and starts with enabled, now a
  // real boolean false.
  EXPECT_TRUE(ReadFile(ConfigFile()).starts_with("{\n  \"enabled\": false,\n"));
  // The sealed passphrase still opens the archives it made.
  const SuiteJson run = RunNow(SuiteJson::object()).Json();
  EXPECT_EQ(run.dump().find(kPassphrase), std::string::npos);
  // The run uses the sealed value with an empty body, and the archive still opens with the
  // original clear passphrase.
  EXPECT_EQ(OpenArchive(run["localPath"].get<std::string>(), kPassphrase)["magic"],
            "TAVUNI_BACKUP_ARCHIVE_V1");
}

TEST_F(BackupRoutesTest, TheStatusListsBothFoldersAndTheCloudDrivesFound) {
  // Home is pointed at a temporary folder with two drive folders. OneDrive is also named by its
  // variable, with a trailing slash, and the commercial variable is unset so it cannot add a third
  // entry.
  const char* home_variable = testing::UserHomeVariable();
  const fs::path home = root_.path() / "home";
  fs::create_directories(home / "Dropbox");
  fs::create_directories(home / "OneDrive");
  testing::ScopedEnvironment home_env(home_variable, home.string());
  testing::ScopedEnvironment one_drive("OneDrive", (home / "OneDrive").string() + "/");
  testing::ScopedEnvironment work("OneDriveCommercial", std::nullopt);

  const fs::path network = root_.path() / "share";
  // One archive is local. The network folder holds this application's archive and another
  // application's archive, so the list has three entries from two locations.
  WriteFile(app_dir() / "backups" / "orvanta_20260101_000000.tvnbkp", "a");
  WriteFile(network / "orvanta_20260102_000000.tvnbkp", "bb");
  WriteFile(network / "stock_20260103_000000.tvnbkp", "ccc");
  ASSERT_EQ(SaveConfig({{"networkFolder", network.string()}}).status, 200);
  const SuiteJson answer = Call("GET", "/api/tavuni/backup/status").Json();
  const SuiteJson& backups = answer["backups"];
  ASSERT_EQ(backups.size(), 3u) << backups.dump();
  EXPECT_EQ(backups[0]["location"], "On This Device");
  // The other application's archive is listed too, flagged as not matching; in this setup it comes
  // before the network's own archive.
  EXPECT_EQ(backups[1]["fileName"], "stock_20260103_000000.tvnbkp");
  EXPECT_EQ(backups[1]["location"], "Your Drive / Shared Folder");
  EXPECT_FALSE(backups[1]["matchesApp"]);
  EXPECT_EQ(backups[2]["sizeBytes"], 2);

  // The drive found twice (by its variable and below home) is listed once.
  const SuiteJson& drives = answer["detectedDrives"];
  // The OneDrive variable, despite its trailing slash, and the folder under home name the same
  // place, so only two drives are found.
  ASSERT_EQ(drives.size(), 2u) << drives.dump();
  EXPECT_EQ(drives[0]["name"], "OneDrive");
  EXPECT_EQ(fs::path(drives[0]["root"].get<std::string>()), home / "OneDrive");
  // The suggested path is the drive root, then "Tavuni Backups", then the application slug. It is
  // only reported, as the Dropbox check below shows.
  EXPECT_EQ(fs::path(drives[0]["path"].get<std::string>()),
            home / "OneDrive" / "Tavuni Backups" / "orvanta");
  EXPECT_EQ(drives[1]["name"], "Dropbox");
  EXPECT_FALSE(fs::exists(home / "Dropbox" / "Tavuni Backups")) << "detection creates nothing";

  // The same folder twice is listed once.
  ASSERT_EQ(SaveConfig({{"networkFolder", (app_dir() / "backups").string() + "/."}}).status, 200);
  EXPECT_EQ(Call("GET", "/api/tavuni/backup/status").Json()["backups"].size(), 1u);
}

TEST_F(BackupRoutesTest, DownloadsTakeOnlyArchiveNames) {
  const fs::path network = root_.path() / "share";
  WriteFile(app_dir() / "backups" / "orvanta_20260101_000000.tvnbkp", "local bytes");
  WriteFile(network / "orvanta_20260101_000000.tvnbkp", "network bytes");
  WriteFile(network / "orvanta_20260102_000000.tvnbkp", "only there");
  // This name contains ".tvnbkp" but does not end there, and it lives outside any backup folder.
  // The traversal query below must not reach it.
  WriteFile(app_dir() / "data" / "secret.tvnbkp.txt", "x");
  ASSERT_EQ(SaveConfig({{"networkFolder", network.string()}}).status, 200);

  // Refused: an empty name, an encoded "../", any name containing "..", a wrong extension, a
  // traversal path and a bare folder. All get the same 422 body.
  for (const char* query : {"file=", "file=..%2Fx.tvnbkp", "file=a..b.tvnbkp", "file=notes.txt",
                            "file=../data/secret.tvnbkp.txt", "file=backups/"}) {
    const Reply reply = Call("GET", "/api/tavuni/backup/download", query);
    EXPECT_EQ(reply.status, 422) << query;
    EXPECT_EQ(reply.body, R"({"ok":false,"error":"Invalid backup filename."})");
  }
  // Returns the status and the decoded bytes; the bytes stay empty unless the status is 200.
  const auto download = [&](const std::string& query) {
    const Reply reply = Call("GET", "/api/tavuni/backup/download", query);
    std::string bytes;
    if (reply.status == 200) {
      EXPECT_TRUE(Base64DecodeText(reply.Json()["dataBase64"].get<std::string>(), bytes));
    }
    return std::make_pair(reply.status, bytes);
  };
  // When a name exists in both folders and no source is given, the local copy wins.
  EXPECT_EQ(download("file=orvanta_20260101_000000.tvnbkp"),
            std::make_pair(200, std::string("local bytes")));
  // With source=network, the leading folder is dropped and the share's copy of the same name is
  // read.
  EXPECT_EQ(download("source=network&file=elsewhere/orvanta_20260101_000000.tvnbkp"),
            std::make_pair(200, std::string("network bytes")));
  // A name that exists only on the share is still found without naming a source.
  EXPECT_EQ(download("file=orvanta_20260102_000000.tvnbkp"),
            std::make_pair(200, std::string("only there")));
  const Reply missing = Call("GET", "/api/tavuni/backup/download", "file=orvanta_1.tvnbkp");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, R"({"ok":false,"error":"Backup archive file not found on disk."})");
}

class BackupScheduleTest : public BackupRoutesTest {
 protected:
  // A manager whose scheduler ticks every few milliseconds.
  void StartFastManager() {
    // Replaces the fixture's manager with one on its own port and with short scheduler timings, so
    // several ticks pass within milliseconds.
    manager_ = std::make_unique<TTavuniManager>(
        "orvanta", "Orvanta", app_dir().string(), 19017,
        TSuiteTiming{std::chrono::milliseconds(5), std::chrono::milliseconds(10), 1000000,
                     std::chrono::hours(1)});
  }
  // Waits until the scheduler ticked `ticks` more times.
  void AwaitTicks(int ticks) {
    // The target is relative to the current count. Polling stops after 3000 waits of 5 ms, about
    // 15 seconds, and the ASSERT then fails only this helper, not the test.
    const int target = manager_->BackupTicksRun() + ticks;
    for (int i = 0; i < 3000 && manager_->BackupTicksRun() < target; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(manager_->BackupTicksRun(), target);
  }
  std::size_t Archives() const {
    // Counts every entry in the backups folder, whatever its name.
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(app_dir() / "backups"), fs::directory_iterator()));
  }
};

TEST_F(BackupScheduleTest, ADueTickRunsAndMovesTheNextTime) {
  // The run is due at once (next time 0), hourly, with a four-character older passphrase that
  // scheduled runs accept.
  WriteFile(ConfigFile(), R"({"enabled":true,"interval":"hourly","passphrase":"abcd",
                              "nextBackupEpoch":0})");
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  StartFastManager();
  AwaitTicks(3);
  // The manager is destroyed before the files are checked, so no run is still in flight during the
  // checks.
  manager_.reset();
  // After three ticks, only the first tick ran a backup; the later ones saw the next time moved an
  // hour ahead.
  EXPECT_EQ(Archives(), 1u) << "one run, then nothing until the next interval";
  const SuiteJson stored = StoredConfig();
  EXPECT_EQ(stored["lastBackupStatus"], "ok");
  EXPECT_GE(stored["nextBackupEpoch"].get<std::int64_t>(), before + 3600);
  const SuiteJson notices = SuiteJson::parse(ReadFile(Data() / "tavuni_notifications.json"));
  // Scheduled runs log a notice title of their own, different from the on-demand one.
  EXPECT_EQ(notices[0]["title"], "Orvanta Scheduled Backup Saved");
}

// The book's activity log hears of a scheduled run from the scheduler
// itself, under a name of its own; a run that is not due leaves nothing.
TEST_F(BackupScheduleTest, AScheduledRunIsRecordedInTheActivityLog) {
  // The audit callback runs on the scheduler's thread, so the list is locked against the test
  // thread.
  std::mutex guard;
  std::vector<TAuditNote> notes;
  TSuiteBookAccess access;
  access.record_audit = [&](const TAuditNote& note) {
    const std::lock_guard<std::mutex> lock(guard);
    notes.push_back(note);
  };
  StartFastManager();
  // The book is attached before the configuration makes a run due, so the first run's audit note
  // cannot be missed.
  manager_->AttachBook(access);
  // Due only once the book is attached, so the first run is heard.
  WriteFile(ConfigFile(), R"({"enabled":true,"interval":"hourly","passphrase":"abcd",
                              "nextBackupEpoch":0})");
  // Waits for the first archive, then three more ticks, so a second run, had one happened, would
  // show in the counts.
  for (int i = 0; i < 3000 && Archives() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  AwaitTicks(3);
  // Destroying the manager stops the scheduler, so no callback can touch notes while it is read
  // below.
  manager_.reset();
  ASSERT_EQ(Archives(), 1u);
  // Exactly one archive exists at this point, so the first entry is the scheduled run's file.
  const std::string archive =
      fs::directory_iterator(app_dir() / "backups")->path().filename().string();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].actor, "Scheduled backup");
  EXPECT_EQ(notes[0].action, "Backup made");
  EXPECT_EQ(notes[0].reference, archive);
  EXPECT_NE(notes[0].detail, "");
}

TEST_F(BackupScheduleTest, NoRunBeforeItIsDueOrWithoutAPassphrase) {
  // Three configurations, none of which may run. One is due ten minutes from now. One has a
  // passphrase that trims to three characters, too short even for a scheduled run, while the
  // four-character "abcd" does run. One is switched off.
  const std::int64_t later = static_cast<std::int64_t>(std::time(nullptr)) + 600;
  for (const std::string& config :
       {R"({"enabled":true,"passphrase":"abcd","nextBackupEpoch":)" + std::to_string(later) + "}",
        std::string(R"({"enabled":true,"passphrase":" abc ","nextBackupEpoch":0})"),
        std::string(R"({"enabled":false,"passphrase":"abcd","nextBackupEpoch":0})")}) {
    WriteFile(ConfigFile(), config);
    StartFastManager();
    AwaitTicks(3);
    manager_.reset();
    // The folder is never cleared between cases, so a run in any one case would leave the count
    // above zero for every later check.
    EXPECT_EQ(Archives(), 0u) << config;
  }
}

// The Windows chooser's script is tested as text in the platform tests.
TEST_F(BackupRoutesTest, TheFolderChooserAnswersThePickedFolder) {
  // Some systems cannot provide the fake program; the test is skipped there instead of failing.
  if (const std::string why = testing::FakeProgramUnavailableReason(); !why.empty())
    GTEST_SKIP() << why;
  {
    // The fake chooser exits with 0 and prints the folder with spaces around it and a newline. The
    // reply must carry it trimmed.
    testing::FakeProgram zenity("zenity", 0, "  /media/kim/Drive Sync  \n");
    const Reply reply =
        Post("/api/tavuni/backup/pick-folder", {{"initialPath", " " + app_dir().string() + " "}});
    EXPECT_EQ(reply.body, R"({"ok":true,"path":"/media/kim/Drive Sync"})");
    // One argument per line. The padded initialPath is trimmed and passed as the start folder with
    // a trailing slash.
    EXPECT_EQ(zenity.Arguments(),
              "--file-selection\n--directory\n--title=Choose Backup Folder (Google Drive, "
              "OneDrive, Dropbox, USB or PC Folder)\n--filename=" +
                  app_dir().string() + "/\n");
  }
  {
    // Exit code 1 stands for cancel, which is answered with a 200 and cancelled true, not an
    // error.
    testing::FakeProgram zenity("zenity", 1);
    const Reply reply =
        Post("/api/tavuni/backup/pick-folder", {{"initialPath", "/no/such/folder"}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"ok":false,"cancelled":true})");
    EXPECT_EQ(zenity.Arguments().find("--filename"), std::string::npos)
        << "a start folder that does not exist is not given";
  }
}

}  // namespace
}  // namespace orvanta
