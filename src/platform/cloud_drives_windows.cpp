#include "platform/cloud_drives.h"

#include <windows.h>

#include "platform/wide_text_windows.h"

namespace orvanta::platform {

namespace {

// The variable's value as UTF-8, "" when it is not set.
std::string Environment(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD written = GetEnvironmentVariableW(name, value.data(), size);
  if (written == 0 || written >= size) return {};
  value.resize(written);
  return Utf8FromWide(value);
}

}  // namespace

std::vector<CloudDriveCandidate> CloudDriveCandidates() {
  const std::string home = Environment(L"USERPROFILE");
  std::vector<CloudDriveCandidate> candidates;
  const auto add = [&candidates](const char* name, std::string folder) {
    if (!folder.empty()) candidates.push_back({name, std::move(folder)});
  };
  const auto below_home = [&home](const char* name) {
    return home.empty() ? std::string() : home + "\\" + name;
  };
  add("Google Drive", "G:\\My Drive");
  add("Google Drive", "H:\\My Drive");
  add("Google Drive", below_home("Google Drive"));
  add("Google Drive", below_home("My Drive"));
  add("OneDrive", Environment(L"OneDrive"));
  add("OneDrive (Work)", Environment(L"OneDriveCommercial"));
  add("OneDrive", below_home("OneDrive"));
  add("Dropbox", below_home("Dropbox"));
  add("iCloud Drive", below_home("iCloudDrive"));
  add("Nextcloud", below_home("Nextcloud"));
  add("pCloud Drive", home.empty() ? std::string() : std::string("P:\\"));
  return candidates;
}

}  // namespace orvanta::platform
