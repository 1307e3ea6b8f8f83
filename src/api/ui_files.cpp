/*
 * Builds the table of UI files the server may answer. Three fixed request paths are entered first.
 * A recursive walk of the UI folder then adds each regular, non-hidden file whose extension kTypes
 * knows, keyed by its '/'-separated path under the folder. Find only looks paths up in that map,
 * and UiFolderFor picks the folder the constructor is given.
 */
#include "api/ui_files.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "base/file_path.h"

namespace orvanta {

namespace {

struct TypeByExtension {
  std::string_view extension;
  std::string_view content_type;
};

// Extensions are matched exactly, case included: "APP.CSS" has ".CSS", finds no row, and such a
// file is left out of the table.
constexpr TypeByExtension kTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".json", "application/json; charset=utf-8"},
    {".txt", "text/plain; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".ttf", "font/ttf"},
    {".woff2", "font/woff2"},
};

// True when any component of the relative path starts with '.', so both ".git/config" and
// "css/.cache/a.css" are skipped.
bool IsHidden(const std::filesystem::path& relative) {
  return std::any_of(relative.begin(), relative.end(), [](const std::filesystem::path& part) {
    return !part.empty() && part.native().front() == '.';
  });
}

}  // namespace

std::string TUiFiles::ContentTypeFor(const std::string& file_name) {
  const std::string extension = GenericUtf8FromPath(PathFromUtf8(file_name).extension());
  for (const TypeByExtension& type : kTypes)
    if (type.extension == extension) return std::string(type.content_type);
  return {};
}

TUiFiles::TUiFiles(const std::string& ui_dir) {
  namespace fs = std::filesystem;
  const fs::path root = PathFromUtf8(ui_dir);
  // The designed names exist even without their files, so that they answer
  // 404 "Not found" rather than falling through to the API routes.
  const std::string index = Utf8FromPath(root / "index.html");
  const std::string font = Utf8FromPath(root / "fontawesome.ttf");
  files_["/"] = {index, "text/html; charset=utf-8"};
  files_["/index.html"] = {index, "text/html; charset=utf-8"};
  files_["/fonts/fontawesome.ttf"] = {font, "font/ttf"};

  std::error_code ec;
  if (!fs::is_directory(root, ec)) return;
  // Unreadable subfolders are skipped. Any other error from the walk leaves ec set and ends the
  // loop, keeping the entries already added.
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const fs::path relative = it->path().lexically_relative(root);
    if (relative.empty() || IsHidden(relative)) continue;
    const std::string type = ContentTypeFor(GenericUtf8FromPath(relative.filename()));
    // Files of unknown type are dropped. Existing keys win over try_emplace, so a scanned
    // ui/fonts/fontawesome.ttf does not replace the designed "/fonts/fontawesome.ttf", which keeps
    // naming ui/fontawesome.ttf.
    if (type.empty()) continue;
    // The request path keeps '/' on every system; the file is named as the
    // system names it.
    files_.try_emplace("/" + GenericUtf8FromPath(relative), Entry{Utf8FromPath(it->path()), type});
  }
}

std::string TUiFiles::UiFolderFor(const std::string& app_dir, const std::string& program_dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path own = PathFromUtf8(app_dir) / "ui";
  // Falls back to the ui/ beside the program only when the application folder has none. If neither
  // exists, the application folder's own path is returned, and the table built from it knows only
  // the designed names.
  if (fs::is_directory(own, ec) || program_dir.empty()) return Utf8FromPath(own);
  const fs::path beside = PathFromUtf8(program_dir) / "ui";
  return Utf8FromPath(fs::is_directory(beside, ec) ? beside : own);
}

std::optional<TUiFiles::Entry> TUiFiles::Find(const std::string& request_path) const {
  const auto it = files_.find(request_path);
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

}  // namespace orvanta
