// Updates: the check against the maker's manifest, the download and its
// digest, and the check-update and restart-update routes. The program is
// replaced only after it has closed, by the verified download itself
// (platform/program_update.h): started by the restart route, or by the
// shutdown step at the next normal exit.
#include "suite/updates.h"

#include <array>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "backup/backup_files.h"
#include "base/byte_encoding.h"
#include "base/file_path.h"
#include "base/text_util.h"
#include "platform/crypto.h"
#include "platform/shutdown_signal.h"
#include "platform/system_info.h"
#include "services/maker_service.h"

namespace orvanta {
namespace {

namespace fs = std::filesystem;

// The first three numeric parts of a version text.
std::array<long long, 3> VersionParts(std::string_view text) {
  if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  std::array<long long, 3> parts{0, 0, 0};
  std::size_t index = 0;
  std::string part;
  const auto finish = [&] {
    if (index < parts.size()) {
      bool numeric = !part.empty() && part.size() <= 18;
      for (char c : part) numeric = numeric && c >= '0' && c <= '9';
      parts[index] = numeric ? std::stoll(part) : 0;
    }
    ++index;
    part.clear();
  };
  bool in_part = false;
  for (char c : text) {
    const bool separator = c == '.' || static_cast<unsigned char>(c) <= ' ';
    if (separator) {
      // Runs of blanks separate once; every dot ends a part.
      if (in_part || c == '.') finish();
      in_part = false;
    } else {
      part += c;
      in_part = true;
    }
  }
  if (in_part) finish();
  return parts;
}

}  // namespace

int CompareVersions(std::string_view a, std::string_view b) {
  const auto left = VersionParts(a);
  const auto right = VersionParts(b);
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (left[i] != right[i]) return left[i] > right[i] ? 1 : -1;
  }
  return 0;
}

std::string FileSha256Hex(const std::string& path) {
  std::string bytes;
  if (!backup::ReadFileBytes(path, bytes)) return {};
  return HexEncode(platform::Sha256(bytes));
}

std::string UpdateFileName(std::string_view slug, std::string_view version,
                           std::string_view platform_token) {
  std::string safe;
  for (char c : version) {
    const bool kept =
        std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    safe += kept ? c : '_';
  }
  return std::string(slug) + "_" + safe + "_" + std::string(platform_token) + ".bin";
}

std::vector<TSuiteRoute> TUpdates::Routes() {
  return {
      {"POST", "", "/api/tavuni/check-update", false,
       [this](TSuiteRequest& request) { return RouteCheckUpdate(request); }, TRouteRight::kRead},
      {"POST", "", "/api/tavuni/restart-update", false,
       [this](TSuiteRequest& request) { return RouteRestartUpdate(request); },
       TRouteRight::kOwnerHere},
  };
}

SuiteJson TUpdates::UpdateInfo(const SuiteLock& /*held*/) const {
  return SuiteJson{
      {"status", update_status_},
      {"currentVersion", TSuiteContext::kVersion},
      {"latestVersion", latest_version_},
      {"releaseNotes", release_notes_},
      {"readyToRestart", update_status_ == "ready_to_restart" && !pending_update_.empty()}};
}

void TUpdates::CheckForUpdate() {
  {
    const SuiteLock held = suite_.Lock();
    // A verified update waits for the restart; nothing is checked again.
    if (update_status_ == "ready_to_restart" && !pending_update_.empty()) return;
    update_status_ = "checking";
  }
  const MakerServiceReply reply =
      FetchUpdateManifest(suite_.Slug(), platform::PlatformToken(), TSuiteContext::kVersion);
  if (!reply.Answered()) {
    const SuiteLock held = suite_.Lock();
    if (update_status_ == "checking") update_status_ = "offline";
    return;
  }
  const auto set_status = [this](const char* status) {
    const SuiteLock held = suite_.Lock();
    update_status_ = status;
  };
  try {
    const SuiteJson manifest = SuiteJson::parse(reply.body);
    // Valid JSON of another kind names nothing to do: the check stays open
    // ("checking") until a later cycle.
    if (!manifest.is_object()) return;
    const auto text = [&manifest](const char* key, std::string fallback) {
      const auto member = manifest.find(key);
      return member != manifest.end() && member->is_string() ? member->get<std::string>()
                                                             : fallback;
    };
    const std::string latest = Trim(text("latest_version", TSuiteContext::kVersion));
    {
      const SuiteLock held = suite_.Lock();
      latest_version_ = latest;
      release_notes_ = text("release_notes", "");
    }
    if (CompareVersions(latest, TSuiteContext::kVersion) < 1) {
      set_status("up_to_date");
      return;
    }
    const std::string url = Trim(text("binary_update_url", ""));
    const std::string digest = LowerAscii(Trim(text("binary_sha256", "")));
    if (url.empty()) return;

    set_status("downloading");
    const fs::path target = PathFromUtf8(suite_.UpdatesFolder()) /
                            UpdateFileName(suite_.Slug(), latest, platform::PlatformToken());
    if (!DownloadUpdate(url, target)) {
      set_status("up_to_date");
      return;
    }
    // Only a file whose digest the manifest states, and that has it, is kept.
    if (digest.empty() || !SameHexDigest(FileSha256Hex(Utf8FromPath(target)), digest)) {
      std::error_code ignored;
      fs::remove(target, ignored);
      set_status("up_to_date");
      return;
    }
    {
      const SuiteLock held = suite_.Lock();
      pending_update_ = Utf8FromPath(target);
      update_status_ = "ready_to_restart";
    }
    suite_.Notify(suite_.AppName() + " Update Ready (v" + latest + ")",
                  "Verified update downloaded in background. Restart anytime to apply.", false,
                  "update");
  } catch (const std::exception&) {
    set_status("up_to_date");
  }
}

TSuiteAnswer TUpdates::RouteCheckUpdate(TSuiteRequest& /*request*/) {
  suite_.RunCycleSoon();
  return {
      200,
      R"({"ok":true,"message":"Checking the Tavuni website for the latest updates in the background."})"};
}

void TUpdates::SetProgramEnd(std::function<void()> end_program) {
  const SuiteLock held = suite_.Lock();
  end_program_ = std::move(end_program);
}

TSuiteAnswer TUpdates::RouteRestartUpdate(TSuiteRequest& /*request*/) {
  LaunchPendingUpdater();
  std::function<void()> end_program;
  {
    const SuiteLock held = suite_.Lock();
    end_program = end_program_;
  }
  if (!end_program) end_program = [] { platform::ShutdownSignal::Install().Raise(); };
  // The answer leaves first; the program then closes as on a signal, its
  // book closed in order.
  suite_.RunInBackground([this, end_program] {
    if (suite_.WaitForTermination(std::chrono::milliseconds(300))) return;
    end_program();
  });
  return {200, R"({"ok":true,"restarting":true})"};
}

}  // namespace orvanta
