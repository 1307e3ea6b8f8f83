// A backup password saved on another account or computer (or whose key is
// gone): kept as it was through other saves, and a scheduled backup that
// cannot open it says so in the notices instead of stopping in silence.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "suite/suite_fixture.h"
#include "support/test_system.h"

namespace orvanta {
namespace {

// A value with the sealed prefix that this installation cannot unseal. Both tests check that it is
// written back to the configuration exactly as it was.
const std::string kSealedElsewhere = "enc:v1:" + std::string(60, 'A');

// Each test works on its own data folder under app_dir(), and the notice list and backup
// configuration are read back from it as files.
class LockedPassphraseTest : public SuiteManagerTest {
 protected:
  LockedPassphraseTest() {
    // No desktop notice during the test; the notice list still records.
    WriteFile(Data() / "tavuni_integrations.json", R"({"notificationsEnabled":false})");
  }
  fs::path Data() const { return app_dir() / "data"; }
  fs::path ConfigFile() const { return Data() / "tavuni_backup_config.json"; }
  // Reads the backup configuration as the manager last wrote it to disk, not as any in-memory copy
  // holds it.
  SuiteJson Stored() const { return SuiteJson::parse(ReadFile(ConfigFile())); }

  // Sets XDG_CONFIG_HOME to a folder under root_ for the fixture's lifetime, so anything read or
  // written under the user's config folder stays inside the test's directory.
  testing::ScopedEnvironment config_{"XDG_CONFIG_HOME", (root_.path() / "config").string()};
};

TEST_F(LockedPassphraseTest, ADueBackupThatCannotOpenItsPasswordSaysSo) {
  // The interval is hourly, and a nextBackupEpoch of 0 makes the backup due at the very first
  // tick, so the first tick tries to open the sealed password.
  WriteFile(ConfigFile(), SuiteJson{{"enabled", true},
                                    {"interval", "hourly"},
                                    {"passphrase", kSealedElsewhere},
                                    {"nextBackupEpoch", 0}}
                              .dump());
  // Taken before the manager starts, so the stored nextBackupEpoch can be checked to lie at least
  // one hourly interval past it. For example, before = 1000 requires at least 4600.
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  // A fresh manager built after the configuration is written, so its scheduler finds the due
  // backup from its first tick.
  manager_ = std::make_unique<TTavuniManager>(
      "orvanta", "Orvanta", app_dir().string(), 19017,
      TSuiteTiming{std::chrono::milliseconds(5), std::chrono::milliseconds(10), 1000000,
                   std::chrono::hours(1)});
  // Waits for three more ticks than have already run, so at least two ticks follow the first
  // failed attempt. It polls every 5 ms and gives up after 3000 polls, about 15 seconds.
  const int target = manager_->BackupTicksRun() + 3;
  for (int i = 0; i < 3000 && manager_->BackupTicksRun() < target; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(manager_->BackupTicksRun(), target);
  // Destroying the manager before the files are read leaves the notice list and the configuration
  // final while they are checked.
  manager_.reset();

  const SuiteJson notices = SuiteJson::parse(ReadFile(Data() / "tavuni_notifications.json"));
  // Three ticks but one notice shows that the failed attempt pushed the next try a whole interval
  // ahead instead of retrying on each tick.
  ASSERT_EQ(notices.size(), 1u) << "one notice per interval, not one per tick";
  EXPECT_EQ(notices[0]["title"], "Orvanta Scheduled Backup Skipped");
  EXPECT_NE(notices[0]["body"].get<std::string>().find("saved on another account or computer"),
            std::string::npos);
  // The skipped run leaves the backups folder empty.
  EXPECT_TRUE(fs::is_empty(app_dir() / "backups"));
  const SuiteJson stored = Stored();
  // Rescheduling rewrote the configuration but kept the unopenable passphrase untouched.
  EXPECT_EQ(stored["passphrase"], kSealedElsewhere);
  EXPECT_GE(stored["nextBackupEpoch"].get<std::int64_t>(), before + 3600);
}

TEST_F(LockedPassphraseTest, OtherSavesKeepThePasswordAsItWasUntilANewOneIsTyped) {
  // Only a sealed passphrase and keepCount 30 are on disk before the first save.
  WriteFile(ConfigFile(), SuiteJson{{"passphrase", kSealedElsewhere}, {"keepCount", 30}}.dump());
  // A passphrase of a single space is not taken as typed. keepCount changes to 12 while the stored
  // passphrase stays as it was.
  ASSERT_EQ(
      Call("POST", "/api/tavuni/backup/config", "", R"({"keepCount":12,"passphrase":" "})").status,
      200);
  SuiteJson stored = Stored();
  EXPECT_EQ(stored["keepCount"], 12);
  EXPECT_EQ(stored["passphrase"], kSealedElsewhere);

  // A typed passphrase does replace the sealed one.
  ASSERT_EQ(
      Call("POST", "/api/tavuni/backup/config", "", R"({"passphrase":"typed-again-2026"})").status,
      200);
  stored = Stored();
  EXPECT_NE(stored["passphrase"], kSealedElsewhere);
  // The stored value does not contain the typed text, so the password is not kept in plain form.
  EXPECT_EQ(stored["passphrase"].get<std::string>().find("typed-again"), std::string::npos);
  // The status route still reports a passphrase as configured after the replacement.
  EXPECT_EQ(Call("GET", "/api/tavuni/backup/status").Json()["config"]["passphraseConfigured"],
            true);
}

}  // namespace
}  // namespace orvanta
