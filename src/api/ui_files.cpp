#include "api/ui_files.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace orvanta {

namespace {

struct TypeByExtension {
  std::string_view extension;
  std::string_view content_type;
};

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

bool IsHidden(const std::filesystem::path& relative) {
  return std::any_of(relative.begin(), relative.end(), [](const std::filesystem::path& part) {
    return !part.empty() && part.native().front() == '.';
  });
}

}  // namespace

std::string TUiFiles::ContentTypeFor(const std::string& file_name) {
  const std::string extension = std::filesystem::path(file_name).extension().string();
  for (const TypeByExtension& type : kTypes)
    if (type.extension == extension) return std::string(type.content_type);
  return {};
}

TUiFiles::TUiFiles(const std::string& ui_dir) {
  namespace fs = std::filesystem;
  const fs::path root(ui_dir);
  // The designed names exist even without their files, so that they answer
  // 404 "Not found" rather than falling through to the API routes.
  const std::string index = (root / "index.html").string();
  const std::string font = (root / "fontawesome.ttf").string();
  files_["/"] = {index, "text/html; charset=utf-8"};
  files_["/index.html"] = {index, "text/html; charset=utf-8"};
  files_["/fonts/fontawesome.ttf"] = {font, "font/ttf"};

  std::error_code ec;
  if (!fs::is_directory(root, ec)) return;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const fs::path relative = it->path().lexically_relative(root);
    if (relative.empty() || IsHidden(relative)) continue;
    const std::string type = ContentTypeFor(relative.filename().string());
    if (type.empty()) continue;
    files_.try_emplace("/" + relative.generic_string(), Entry{it->path().string(), type});
  }
}

std::string TUiFiles::UiFolderFor(const std::string& app_dir, const std::string& program_dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path own = fs::path(app_dir) / "ui";
  if (fs::is_directory(own, ec) || program_dir.empty()) return own.string();
  const fs::path beside = fs::path(program_dir) / "ui";
  return fs::is_directory(beside, ec) ? beside.string() : own.string();
}

std::optional<TUiFiles::Entry> TUiFiles::Find(const std::string& request_path) const {
  const auto it = files_.find(request_path);
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

}  // namespace orvanta
