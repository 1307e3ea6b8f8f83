// Secrets sealed for the user before they rest in a settings file.
#include "platform/secret_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/byte_encoding.h"
#include "support/test_support.h"
#include "support/test_system.h"

namespace orvanta::testing {
namespace {

namespace fs = std::filesystem;
using platform::IsProtectedSecret;
using platform::OpenSecret;
using platform::ProtectSecret;
using platform::SecretKeyFile;

// Every test keeps its key in a folder of its own, never the user's.
class SecretStore : public ::testing::Test {
 protected:
  TempDir temp_;
  ScopedEnvironment config_{"XDG_CONFIG_HOME", (temp_.path() / "config").string()};

  static bool KeyFileSystem() { return !SecretKeyFile().empty(); }
  static std::string Prefix() { return KeyFileSystem() ? "enc:v1:" : "dpapi:v1:"; }
};

TEST_F(SecretStore, SealsAndOpensEveryKindOfValue) {
  for (const std::string& clear : {std::string("x"), std::string("sk_live_4f1c9a0b2e7d"),
                                   std::string("P\xC3\xA4ss w\xC3\xB6rd"),
                                   std::string("with\0nul", 8), std::string(5000, 'k')}) {
    const std::string sealed = ProtectSecret(clear);
    EXPECT_TRUE(sealed.starts_with(Prefix())) << sealed;
    EXPECT_TRUE(IsProtectedSecret(sealed));
    // (A one-letter secret may turn up in any base64 text by chance.)
    if (clear.size() > 1) {
      EXPECT_EQ(sealed.find(clear), std::string::npos);
    }
    EXPECT_EQ(OpenSecret(sealed), clear);
    // A fresh seal every time: equal secrets do not show as equal texts.
    EXPECT_NE(ProtectSecret(clear), sealed);
  }
  EXPECT_EQ(ProtectSecret(""), "");
  EXPECT_EQ(OpenSecret(""), "");
}

TEST_F(SecretStore, ClearTextFromAnOlderFileOpensAsItself) {
  for (const char* legacy : {"sk_live_plain", "enc:v2:not-ours", " dpapi:v1:lead"}) {
    EXPECT_FALSE(IsProtectedSecret(legacy)) << legacy;
    EXPECT_EQ(OpenSecret(legacy), legacy);
  }
}

TEST_F(SecretStore, AChangedOrForeignSealOpensAsEmpty) {
  const std::string sealed = ProtectSecret("sk_live_4f1c9a0b2e7d");
  std::string blob;
  ASSERT_TRUE(Base64DecodeText(sealed.substr(Prefix().size()), blob));
  std::string flipped_last = blob;
  flipped_last.back() = static_cast<char>(flipped_last.back() ^ 0x01);
  std::string flipped_middle = blob;
  flipped_middle[blob.size() / 2] = static_cast<char>(flipped_middle[blob.size() / 2] ^ 0x40);
  const std::string foreign =
      KeyFileSystem() ? "dpapi:v1:" + Base64EncodeBytes(blob) : "enc:v1:" + Base64EncodeBytes(blob);
  for (const std::string& bad :
       {Prefix() + Base64EncodeBytes(flipped_last), Prefix() + Base64EncodeBytes(flipped_middle),
        Prefix() + Base64EncodeBytes(blob.substr(0, 20)), Prefix() + "not base64 at all!", Prefix(),
        foreign}) {
    EXPECT_EQ(OpenSecret(bad), "") << bad;
  }
}

TEST_F(SecretStore, KeyIsMadePrivateWhereTheUserKeepsSettings) {
  if (!KeyFileSystem()) GTEST_SKIP() << "this system keeps the user's key itself";
  const fs::path config = temp_.path() / "config";
  EXPECT_EQ(SecretKeyFile(), config / "orvanta" / "secret.key");
  EXPECT_FALSE(fs::exists(config));
  // Opening never makes a key.
  EXPECT_EQ(OpenSecret("enc:v1:" + Base64EncodeBytes(std::string(40, 'a'))), "");
  EXPECT_FALSE(fs::exists(config / "orvanta"));

  ProtectSecret("first");
  const fs::path key = config / "orvanta" / "secret.key";
  ASSERT_TRUE(fs::is_regular_file(key));
  EXPECT_EQ(fs::file_size(key), 32u);
  EXPECT_EQ(fs::status(key).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(config / "orvanta").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(config).permissions() & fs::perms::all, fs::perms::owner_all);
  // Only the key is left in the folder: no half-written key files.
  EXPECT_EQ(std::distance(fs::directory_iterator(config / "orvanta"), fs::directory_iterator()), 1);
}

TEST_F(SecretStore, KeyFallsBackToTheHomeFolder) {
  if (!KeyFileSystem()) GTEST_SKIP() << "this system keeps the user's key itself";
  ScopedEnvironment home("HOME", temp_.path().string());
  for (const std::optional<std::string>& xdg :
       {std::optional<std::string>{}, std::optional<std::string>{""},
        std::optional<std::string>{"relative/cfg"}}) {
    ScopedEnvironment config("XDG_CONFIG_HOME", xdg);
    EXPECT_EQ(SecretKeyFile(), temp_.path() / ".config" / "orvanta" / "secret.key");
  }
  ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
  const std::string sealed = ProtectSecret("home secret");
  EXPECT_TRUE(fs::is_regular_file(temp_.path() / ".config" / "orvanta" / "secret.key"));
  EXPECT_EQ(OpenSecret(sealed), "home secret");
}

TEST_F(SecretStore, ALostOrDamagedKeyNeverYieldsTheSealedText) {
  if (!KeyFileSystem()) GTEST_SKIP() << "this system keeps the user's key itself";
  const std::string sealed = ProtectSecret("sk_live_4f1c9a0b2e7d");
  // Another user's key (another folder): nothing opens.
  {
    ScopedEnvironment other("XDG_CONFIG_HOME", (temp_.path() / "other").string());
    ProtectSecret("makes the other key");
    EXPECT_EQ(OpenSecret(sealed), "");
  }
  // A damaged key is neither used nor replaced: sealing fails loudly.
  const fs::path key = SecretKeyFile();
  { std::ofstream(key, std::ios::binary | std::ios::trunc) << "short"; }
  EXPECT_EQ(OpenSecret(sealed), "");
  EXPECT_THROW(ProtectSecret("new"), std::runtime_error);
  EXPECT_EQ(fs::file_size(key), 5u);
  // The key removed: the old value is lost, a new key is made for new ones.
  fs::remove(key);
  EXPECT_EQ(OpenSecret(sealed), "");
  const std::string again = ProtectSecret("after");
  EXPECT_EQ(OpenSecret(again), "after");
}

}  // namespace
}  // namespace orvanta::testing
