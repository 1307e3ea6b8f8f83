// The UI file table: what is listed at start is served with its type, and
// nothing a request names reaches the file system.
#include "api/ui_files.h"

#include <filesystem>
#include <fstream>

#include "api/api_fixture.h"

namespace orvanta::testing {
namespace {

constexpr const char* kNotAvailable =
    "{\"ok\":false,\"error\":\"Requested action is not available.\"}";

void Put(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class UiFilesTest : public ApiServerTest {
 protected:
  // The table is listed when the server is built: restart it after
  // changing the folder.
  void Restart() {
    StopServer();
    StartServer();
  }
  std::filesystem::path Ui() const { return dir_.path() / "ui"; }
};

TEST_F(UiFilesTest, ServesEveryListedFileWithTheTypeOfItsExtension) {
  Put(Ui() / "css" / "app.css", "body{}");
  Put(Ui() / "js" / "main.js", "import './dom.js';");
  Put(Ui() / "js" / "screens" / "invoices.js", "export default 1;");
  Put(Ui() / "logo.svg", "<svg/>");
  Restart();
  struct Case {
    const char* path;
    const char* body;
    const char* type;
  };
  const Case cases[] = {
      {"/css/app.css", "body{}", "text/css; charset=utf-8"},
      {"/js/main.js", "import './dom.js';", "text/javascript; charset=utf-8"},
      {"/js/screens/invoices.js", "export default 1;", "text/javascript; charset=utf-8"},
      {"/logo.svg", "<svg/>", "image/svg+xml"},
      {"/", "<!doctype html><title>Orvanta</title>", "text/html; charset=utf-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Reply reply = Get(c.path);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, c.body);
    EXPECT_EQ(reply.Header("Content-Type"), c.type);
    EXPECT_EQ(reply.Header("Cache-Control"), "no-cache");
  }
  // A listed file is read when asked for, so an edited file is served as it
  // now stands.
  Put(Ui() / "css" / "app.css", "main{}");
  EXPECT_EQ(Get("/css/app.css").body, "main{}");
}

TEST_F(UiFilesTest, WhatIsNotInTheTableIsNeverServed) {
  Put(Ui() / "notes.md", "private");
  Put(Ui() / ".secret.js", "hidden");
  Put(Ui() / ".git" / "config.js", "hidden");
  Put(dir_.path() / "outside.js", "outside");
  Restart();
  Put(Ui() / "late.js", "added after start");
  const char* paths[] = {
      "/notes.md",
      "/.secret.js",
      "/.git/config.js",
      "/late.js",
      "/../outside.js",
      "/js/../outside.js",
      "/%2e%2e/outside.js",
      "/css//app.css",
      "/CSS/APP.CSS",
      "/ui/index.html",
      "/data/orvanta_books.sqlite3",
      "/./index.html",
      "/index.html/",
      "/fonts/../index.html",
  };
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    const Reply reply = Get(path);
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.body, kNotAvailable);
  }
}

TEST(UiFolderTest, AnApplicationFolderWithoutUiUsesTheOneBesideTheProgram) {
  TempDir app, program, bare;
  std::filesystem::create_directories(program.path() / "ui");
  EXPECT_EQ(TUiFiles::UiFolderFor(app.str(), program.str()), (program.path() / "ui").string());
  std::filesystem::create_directories(app.path() / "ui");
  EXPECT_EQ(TUiFiles::UiFolderFor(app.str(), program.str()), (app.path() / "ui").string());
  // Neither has one: the application folder's own, which then answers 404.
  EXPECT_EQ(TUiFiles::UiFolderFor(bare.str(), bare.str() + "/none"), (bare.path() / "ui").string());

  Put(program.path() / "ui" / "index.html", "beside the program");
  const TUiFiles files(TUiFiles::UiFolderFor(bare.str(), program.str()));
  ASSERT_TRUE(files.Find("/index.html"));
  EXPECT_EQ(files.Find("/index.html")->file, (program.path() / "ui" / "index.html").string());
}

TEST(UiFolderTest, ContentTypesByExtension) {
  EXPECT_EQ(TUiFiles::ContentTypeFor("a.woff2"), "font/woff2");
  EXPECT_EQ(TUiFiles::ContentTypeFor("a.JS"), "");  // compared exactly, like paths
  EXPECT_EQ(TUiFiles::ContentTypeFor("Makefile"), "");
  EXPECT_EQ(TUiFiles::ContentTypeFor("a.exe"), "");
}

}  // namespace
}  // namespace orvanta::testing
