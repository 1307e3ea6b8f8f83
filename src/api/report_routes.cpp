// The M-Pesa and report routes: statement upload and import, settling an
// open M-Pesa item, the statement template, statement previews and the
// export set. Files go under the application folder only, at fixed names.
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "api/request_fields.h"
#include "api/routes.h"
#include "api/stored_zip.h"
#include "base/clock.h"
#include "base/text_file.h"
#include "base/text_util.h"
#include "render/receipt_formatter.h"
#include "store/accounting_db.h"

namespace orvanta {

namespace {

struct ReportFile {
  const char* name;
  const char* kind;
};
constexpr ReportFile kReportSet[] = {
    {"1_balanced_trial_balance.html", "trial_balance"},
    {"2_income_statement_pnl.html", "pnl"},
    {"3_kra_vat_return_schedule.html", "vat"},
    {"4_balance_sheet_position.html", "balance_sheet"},
    {"5_aged_receivables_cashflow.html", "receivables"},
};
constexpr const char* kLedgerCsvName = "general_ledger_audit.csv";
constexpr const char* kExportZipName = "statements_export.zip";

// The export set's file names, in the order they are written.
std::vector<std::string> ExportFileNames() {
  std::vector<std::string> names;
  for (const ReportFile& report : kReportSet) names.emplace_back(report.name);
  names.emplace_back(kLedgerCsvName);
  return names;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

std::string ContentTypeOf(const std::string& name) {
  return name.ends_with(".csv") ? "text/csv; charset=utf-8" : "text/html; charset=utf-8";
}

}  // namespace

ApiAnswer RouteImportMpesa(const RouteContext& ctx) {
  const auto body = RequestFields::Parse(ctx.request.body);
  if (!body) return ErrorAnswer(400, "Invalid CSV upload.");
  const std::string csv = body->Text("csvContent", "");
  if (Trim(csv).empty()) return ErrorAnswer(400, "Selected CSV file is empty.");

  // Kept as sent, every line ending in CR LF, for the import to read back.
  const std::filesystem::path path =
      std::filesystem::path(ctx.app_dir) / "imports" / "mpesa_statement.csv";
  if (const FileResult saved = WriteTextFile(path, SplitLines(csv), LineEnding::kCrLf); !saved)
    return ErrorAnswer(500, saved.error);

  int matched = 0, open = 0, duplicates = 0, bad_amounts = 0;
  std::string error;
  if (!ctx.store.ImportMpesaStatement(path.string(), matched, open, duplicates, error,
                                      &bad_amounts))
    return ErrorAnswer(400, error);
  Json out = OkObject();
  out["matchedCount"] = matched;
  out["unmatchedCount"] = open;
  out["skippedDupes"] = duplicates;
  out["skippedBadAmounts"] = bad_amounts;
  return OkAnswer(out);
}

ApiAnswer RouteAssignUnmatched(const RouteContext& ctx) {
  const auto body = RequestFields::Parse(ctx.request.body);
  if (!body) return ErrorAnswer(400, kCheckDetailsMessage);
  std::string info, error;
  if (!ctx.store.ReconcileMpesaItem(body->Integer("unmatchedId", 0),
                                    body->Text("targetMode", "INVOICE"),
                                    body->Integer("invoiceId", 0), info, error))
    return ErrorAnswer(400, error);
  Json out = OkObject();
  out["info"] = info;
  return OkAnswer(out);
}

ApiAnswer RouteTemplate(const RouteContext& ctx) {
  const std::string path = ctx.app_dir + "exports/accounting_mpesa_template.csv";
  std::string error;
  if (!ctx.store.WriteMpesaTemplate(path, error)) return ErrorAnswer(500, error);
  Json out = OkObject();
  out["filePath"] = path;
  return OkAnswer(out);
}

ApiAnswer RouteReportPreview(const RouteContext& ctx) {
  std::string kind = ctx.request.get_param_value("kind");
  if (kind.empty()) kind = "trial_balance";
  // An optional period of document dates, each end a real date or absent.
  TReceiptFormatter::TStatementPeriod period{Trim(ctx.request.get_param_value("from")),
                                             Trim(ctx.request.get_param_value("to"))};
  for (const std::string* end : {&period.from, &period.to}) {
    if (!end->empty() && !ParseIsoDate(*end))
      return ErrorAnswer(400,
                         "The period's dates must be real calendar dates written "
                         "yyyy-mm-dd, for example 2026-03-31.");
  }
  if (period.from.empty() != period.to.empty())
    return ErrorAnswer(400, "Give the period's first and last date, or neither.");
  if (period.from > period.to)
    return ErrorAnswer(400, "The period's last date cannot be before its first date.");
  Json out = OkObject();
  out["html"] = TReceiptFormatter::BuildStatementHtml(ctx.store, kind, period);
  return OkAnswer(out);
}

ApiAnswer RouteExportReports(const RouteContext& ctx) {
  // Each writer creates the folder; one that cannot be written throws
  // FileError, which the router answers with 500 and its reason.
  const std::string folder = ctx.app_dir + "exports/";
  for (const ReportFile& report : kReportSet)
    TReceiptFormatter::SaveReportHtml(ctx.store, report.kind, folder + report.name);
  TReceiptFormatter::ExportLedgerCsv(ctx.store, folder + kLedgerCsvName);
  Json out = OkObject();
  out["exportDir"] = folder;
  out["files"] = ExportFileNames();
  out["zipName"] = kExportZipName;
  return OkAnswer(out);
}

ApiAnswer RouteExportDownload(const RouteContext& ctx) {
  const std::string name = ctx.request.get_param_value("name");
  const std::vector<std::string> names = ExportFileNames();
  const std::filesystem::path folder = std::filesystem::path(ctx.app_dir) / "exports";
  constexpr const char* kNotExported =
      "That file has not been exported yet: export the statements first.";
  if (name == kExportZipName) {
    std::vector<TZipMember> members;
    for (const std::string& file : names) {
      std::optional<std::string> data = ReadWholeFile(folder / file);
      if (!data) return ErrorAnswer(404, kNotExported);
      members.push_back({file, std::move(*data)});
    }
    return {200, StoredZip(members), "application/zip", kExportZipName};
  }
  // Only the set's own names are looked up; the request's text is compared,
  // never joined to the folder.
  const auto known = std::find(names.begin(), names.end(), name);
  if (known == names.end())
    return ErrorAnswer(404, "Only the exported statements can be downloaded.");
  std::optional<std::string> data = ReadWholeFile(folder / *known);
  if (!data) return ErrorAnswer(404, kNotExported);
  return {200, std::move(*data), ContentTypeOf(*known), *known};
}

}  // namespace orvanta
