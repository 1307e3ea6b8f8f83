// The engine in an application folder whose name holds letters that no legacy
// code page has: the book, the exports and the log land under that exact
// name, and the paths the answers report use the system's own separator.
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/engine.h"
#include "base/file_path.h"
#include "base/program_log.h"
#include "support/test_support.h"

namespace orvanta::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How a text stands inside a JSON answer (the paths hold no quote or control
// character, and the answers keep UTF-8 as it is).
std::string InJson(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The names found in `folder`, as UTF-8 text.
std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(GenericUtf8FromPath(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

TEST(EnginePaths, NonAsciiApplicationFolderHoldsBookExportsAndLog) {
  TempDir root;
  const std::string folder_name = "Ofisi ya Wanjik\u0169 \u20ac";
  const fs::path app = root.path() / PathFromUtf8(folder_name);
  const std::string app_dir = Utf8FromFolder(app);
  const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
  ASSERT_EQ(app_dir.back(), sep.back());

  ProgramLog log(app / "data" / "orvanta.log");
  log.Write("started in " + app_dir);
  std::string vat_file;  // the export's answer, then the VAT return's file name in it
  {
    Engine engine(app_dir, static_cast<uint16_t>(FreePort(16)), log);
    ASSERT_TRUE(engine.WaitUntilListening());
    httplib::Client client("127.0.0.1", engine.Port());
    const auto invoice = client.Post("/api/invoice",
                                     R"({"customerName":"Duka la Wanjikũ","itemSummary":"Unga",)"
                                     R"("taxMode":"VAT_16_EXCL","amountInputKES":1000})",
                                     "application/json");
    ASSERT_TRUE(invoice);
    ASSERT_EQ(invoice->status, 200) << invoice->body;

    const auto exported = client.Post("/api/export-reports", "{}", "application/json");
    ASSERT_TRUE(exported);
    ASSERT_EQ(exported->status, 200) << exported->body;
    vat_file = exported->body;
    EXPECT_NE(exported->body.find("\"exportDir\":\"" + InJson(app_dir + "exports" + sep) + "\""),
              std::string::npos)
        << exported->body;

    const auto template_file = client.Post("/api/template", "{}", "application/json");
    ASSERT_TRUE(template_file);
    ASSERT_EQ(template_file->status, 200) << template_file->body;
    EXPECT_NE(template_file->body.find(
                  "\"filePath\":\"" +
                  InJson(app_dir + "exports" + sep + "accounting_mpesa_template.csv") + "\""),
              std::string::npos)
        << template_file->body;

    // The export is read back from the folder it was written to.
    const auto ledger = client.Get("/api/export-download?name=general_ledger_audit.csv");
    ASSERT_TRUE(ledger);
    ASSERT_EQ(ledger->status, 200) << ledger->body;
    EXPECT_NE(ledger->body.find("Duka la Wanjik\u0169"), std::string::npos) << ledger->body;
  }

  EXPECT_EQ(NamesIn(root.path()), std::vector<std::string>{folder_name});
  // The VAT return is this month's, and its name says so.
  const std::string vat_prefix = "3_kra_vat_return_schedule_";
  const size_t vat_at = vat_file.find(vat_prefix);
  ASSERT_NE(vat_at, std::string::npos) << vat_file;
  vat_file = vat_file.substr(vat_at, vat_file.find('"', vat_at) - vat_at);
  EXPECT_EQ(vat_file.size(),
            vat_prefix.size() + std::string("yyyy-mm-01_to_yyyy-mm-dd.html").size())
      << vat_file;
  EXPECT_EQ(NamesIn(app / "exports"),
            (std::vector<std::string>{
                "1_balanced_trial_balance.html", "2_income_statement_pnl.html", vat_file,
                "4_balance_sheet_position.html", "5_aged_receivables_cashflow.html",
                "accounting_mpesa_template.csv", "general_ledger_audit.csv"}));
  EXPECT_TRUE(fs::is_regular_file(app / "data" / "orvanta_books.sqlite3"));
  // The log line keeps the folder's name byte for byte, with the system's
  // separators, and ends in a bare line feed on every system.
  const std::string logged = ReadAll(app / "data" / "orvanta.log");
  EXPECT_TRUE(logged.ends_with(" started in " + app_dir + "\n")) << logged;
  EXPECT_EQ(logged.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace orvanta::testing
