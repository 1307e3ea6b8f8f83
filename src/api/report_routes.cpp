// The M-Pesa and report routes: statement upload and import, settling an
// open M-Pesa item, the statement template, statement previews and the
// export set. Files go under the application folder only, at fixed names.
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "api/request_fields.h"
#include "api/routes.h"
#include "render/receipt_formatter.h"
#include "store/accounting_db.h"
#include "store/text_util.h"

namespace orvanta {

namespace {

// Writes `text` with every line (split at CR LF, LF or CR) ending in CR LF.
void WriteWithCrLf(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Cannot write " + path.string());
  size_t pos = 0;
  std::string_view line;
  while (NextLine(text, pos, line)) out << line << "\r\n";
  out.flush();
  if (!out) throw std::runtime_error("Cannot write " + path.string());
}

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

}  // namespace

ApiAnswer RouteImportMpesa(const RouteContext& ctx) {
  const auto body = RequestFields::Parse(ctx.request.body);
  if (!body) return ErrorAnswer(400, "Invalid CSV upload.");
  if (const auto too_long = body->TooLongText("csvContent")) return ErrorAnswer(400, *too_long);
  // Read in place: the statement is never copied out of the parsed body.
  const std::string* member = body->TextRef("csvContent");
  const std::string_view csv = member != nullptr ? std::string_view(*member) : std::string_view();
  const bool blank = std::all_of(csv.begin(), csv.end(),
                                 [](char c) { return static_cast<unsigned char>(c) <= ' '; });
  if (blank) return ErrorAnswer(400, "Selected CSV file is empty.");

  const std::filesystem::path folder = std::filesystem::path(ctx.app_dir) / "imports";
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "mpesa_statement.csv";
  WriteWithCrLf(path, csv);

  // The upload is imported from the request itself; the file above keeps a
  // copy of what was received.
  const TAccountingDB::MpesaImportCounts counts = ctx.store.ImportMpesaStatementText(csv);
  Json out = OkObject();
  out["matchedCount"] = counts.matched;
  out["unmatchedCount"] = counts.open;
  out["skippedDupes"] = counts.duplicates;
  out["skippedErrors"] = counts.errors;
  return OkAnswer(out);
}

ApiAnswer RouteAssignUnmatched(const RouteContext& ctx) {
  const auto body = RequestFields::Parse(ctx.request.body);
  if (!body) return ErrorAnswer(400, kCheckDetailsMessage);
  if (const auto too_long = body->TooLongText()) return ErrorAnswer(400, *too_long);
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
  if (!ctx.store.WriteMpesaTemplate(path))
    throw std::runtime_error("Cannot write the M-Pesa template to " + path);
  Json out = OkObject();
  out["filePath"] = path;
  return OkAnswer(out);
}

ApiAnswer RouteReportPreview(const RouteContext& ctx) {
  std::string kind = ctx.request.get_param_value("kind");
  if (kind.empty()) kind = "trial_balance";
  Json out = OkObject();
  out["html"] = TReceiptFormatter::BuildStatementHtml(ctx.store, kind);
  return OkAnswer(out);
}

ApiAnswer RouteExportReports(const RouteContext& ctx) {
  const std::string folder = ctx.app_dir + "exports/";
  std::filesystem::create_directories(folder);
  for (const ReportFile& report : kReportSet)
    TReceiptFormatter::SaveReportHtml(ctx.store, report.kind, folder + report.name);
  TReceiptFormatter::ExportLedgerCsv(ctx.store, folder + "general_ledger_audit.csv");
  Json out = OkObject();
  out["exportDir"] = folder;
  return OkAnswer(out);
}

}  // namespace orvanta
