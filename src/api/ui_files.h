// TUiFiles: the browser UI's files the server may send, listed once when the
// server is built. A request path is only ever looked up in this table, so
// nothing a request says reaches the file system: a file added to the folder
// later, a name with "..", or a type the table does not know is not served.
//
// The table maps "/css/app.css" to the file ui/css/app.css with its content
// type (by extension); "/" and "/index.html" name ui/index.html, and
// "/fonts/fontawesome.ttf" names ui/fontawesome.ttf (the icon font sits
// directly in ui/). Read-only after construction, so any thread may use it.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace orvanta {

class TUiFiles {
 public:
  struct Entry {
    std::string file;          // the file's full path, UTF-8
    std::string content_type;  // as sent in Content-Type
  };

  // Lists `ui_dir` and everything under it. A missing folder gives a table
  // that knows only the designed names "/", "/index.html" and
  // "/fonts/fontawesome.ttf", which then answer 404.
  explicit TUiFiles(const std::string& ui_dir);

  // The UI folder of an application folder: its own ui/ when it has one,
  // else the ui/ beside the program (an application folder given on the
  // command line usually holds only the book).
  static std::string UiFolderFor(const std::string& app_dir, const std::string& program_dir);

  // The entry for a request path (compared exactly, case-sensitive).
  std::optional<Entry> Find(const std::string& request_path) const;

  // The content type of a file name by its extension; empty when the UI does
  // not use such files.
  static std::string ContentTypeFor(const std::string& file_name);

  size_t size() const { return files_.size(); }

 private:
  std::map<std::string, Entry, std::less<>> files_;
};

}  // namespace orvanta
