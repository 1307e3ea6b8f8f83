/*
 * Sorts a folder into local, network or synced. The network test of this system comes first.
 * Otherwise the cloud-drive candidates are extended with their resolved forms. The folder is then
 * tried as written and as resolved against each candidate, part by part, and the first candidate
 * that holds it names the service.
 */
#include "platform/folder_storage.h"

#include <filesystem>

#include "base/file_path.h"
#include "base/text_util.h"

namespace orvanta::platform {

namespace {

// The parts of a path as generic text ("C:", "Users", "kim"), without
// empty parts or ".", with ".." applied.
std::vector<std::string> Parts(std::string_view text, bool ignore_case) {
  std::string generic(text);
  for (char& c : generic)
    if (c == '\\') c = '/';
  std::vector<std::string> parts;
  size_t start = 0;
  // The <= bound lets the text after the last separator count as a part; for "a/b" the parts are
  // "a" and "b", and a trailing "/" only adds an empty part, which is skipped.
  while (start <= generic.size()) {
    size_t end = generic.find('/', start);
    if (end == std::string::npos) end = generic.size();
    std::string part = generic.substr(start, end - start);
    // A ".." with nothing before it is dropped, so "../x" gives just "x".
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(ignore_case ? LowerAscii(part) : part);
    }
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::string SyncServiceHolding(std::string_view folder,
                               const std::vector<CloudDriveCandidate>& candidates,
                               bool ignore_case) {
  const std::vector<std::string> inside = Parts(folder, ignore_case);
  for (const CloudDriveCandidate& candidate : candidates) {
    const std::vector<std::string> holder = Parts(candidate.folder, ignore_case);
    // An empty candidate would otherwise hold every folder, and a candidate with more parts than
    // the folder cannot hold it.
    if (holder.empty() || holder.size() > inside.size()) continue;
    bool holds = true;
    // Whole parts are compared, so "OneDrive" holds "OneDrive/books" but not "OneDriveOld".
    for (size_t i = 0; i < holder.size() && holds; ++i) holds = holder[i] == inside[i];
    if (holds) return candidate.name;
  }
  return {};
}

FolderStorage DescribeFolderStorage(const std::string& folder) {
  FolderStorage storage;
  if (IsNetworkFolder(folder)) {
    storage.kind = FolderStorage::Kind::kNetwork;
    return storage;
  }
  // The candidates as written and as the system resolves them (a home
  // folder reached through a link).
  std::vector<CloudDriveCandidate> candidates = CloudDriveCandidates();
  // The count is taken before the loop, so the resolved forms it appends are not resolved again.
  const size_t written = candidates.size();
  for (size_t i = 0; i < written; ++i) {
    std::error_code ec;
    const auto resolved = std::filesystem::weakly_canonical(PathFromUtf8(candidates[i].folder), ec);
    if (!ec) candidates.push_back({candidates[i].name, Utf8FromPath(resolved)});
  }
  std::error_code ec;
  const auto resolved = std::filesystem::weakly_canonical(PathFromUtf8(folder), ec);
  // A backslash separator means Windows, where letter case in paths does not matter.
  const bool ignore_case = std::filesystem::path::preferred_separator == '\\';
  // When the folder cannot be resolved, its written text is simply tried twice.
  for (const std::string& text : {folder, ec ? folder : Utf8FromPath(resolved)}) {
    std::string service = SyncServiceHolding(text, candidates, ignore_case);
    if (!service.empty()) {
      storage.kind = FolderStorage::Kind::kSynced;
      storage.service = std::move(service);
      return storage;
    }
  }
  return storage;
}

}  // namespace orvanta::platform
