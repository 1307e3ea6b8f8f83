// The M-Pesa and report routes: statement upload and import, settling an
// open M-Pesa item, the statement template, statement previews and the
// export set. Files go under the application folder only, at fixed names.
#include <httplib.h>

#include <filesystem>

#include "api/request_fields.h"
#include "api/routes.h"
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

  int matched = 0, open = 0, duplicates = 0;
  std::string error;
  if (!ctx.store.ImportMpesaStatement(path.string(), matched, open, duplicates, error))
    return ErrorAnswer(400, error);
  Json out = OkObject();
  out["matchedCount"] = matched;
  out["unmatchedCount"] = open;
  out["skippedDupes"] = duplicates;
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
  Json out = OkObject();
  out["html"] = TReceiptFormatter::BuildStatementHtml(ctx.store, kind);
  return OkAnswer(out);
}

ApiAnswer RouteExportReports(const RouteContext& ctx) {
  // Each writer creates the folder; one that cannot be written throws
  // FileError, which the router answers with 500 and its reason.
  const std::string folder = ctx.app_dir + "exports/";
  for (const ReportFile& report : kReportSet)
    TReceiptFormatter::SaveReportHtml(ctx.store, report.kind, folder + report.name);
  TReceiptFormatter::ExportLedgerCsv(ctx.store, folder + "general_ledger_audit.csv");
  Json out = OkObject();
  out["exportDir"] = folder;
  return OkAnswer(out);
}

}  // namespace orvanta
