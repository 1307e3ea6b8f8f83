// The M-Pesa and report routes: statement upload and import, settling an
// open M-Pesa item, the statement template, statement previews and the
// export set. Files go under the application folder only, at fixed names.
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "api/request_fields.h"
#include "api/routes.h"
#include "api/stored_zip.h"
#include "base/clock.h"
#include "base/file_path.h"
#include "base/progress.h"
#include "base/text_file.h"
#include "base/text_util.h"
#include "render/receipt_formatter.h"
#include "store/accounting_db.h"

namespace orvanta {

namespace {

using TStatementPeriod = TReceiptFormatter::TStatementPeriod;

struct ReportFile {
  const char* stem;  // the file name before the dates it covers and ".html"
  const char* kind;
};
constexpr ReportFile kReportSet[] = {
    {"1_balanced_trial_balance", "trial_balance"},  {"2_income_statement_pnl", "pnl"},
    {"3_kra_vat_return_schedule", "vat"},           {"4_balance_sheet_position", "balance_sheet"},
    {"5_aged_receivables_cashflow", "receivables"},
};
constexpr const char* kLedgerCsvName = "general_ledger_audit.csv";
constexpr std::string_view kExportZipStem = "statements_export";
constexpr std::string_view kHtml = ".html";
constexpr std::string_view kZip = ".zip";

// What a file name adds for the dates it holds: "_2026-11-01_to_2026-11-30"
// for a period, "_as_at_2026-11-30" for a date, both for the zip of a set
// exported with both, nothing for the ledger as it stands.
std::string PeriodSuffix(const TStatementPeriod& p) {
  std::string out;
  if (!p.from.empty()) out += "_" + p.from + "_to_" + p.to;
  if (!p.as_at.empty()) out += "_as_at_" + p.as_at;
  return out;
}

// The period a suffix of PeriodSuffix's form names, its dates real ones;
// nothing for any other text.
std::optional<TStatementPeriod> ParsePeriodSuffix(std::string_view text) {
  constexpr size_t kDate = 10;  // "yyyy-mm-dd"
  auto take_date = [&](std::string& into) {
    if (text.size() < kDate || !ParseIsoDate(text.substr(0, kDate))) return false;
    into = std::string(text.substr(0, kDate));
    text.remove_prefix(kDate);
    return true;
  };
  auto take = [&](std::string_view word) {
    if (!text.starts_with(word)) return false;
    text.remove_prefix(word.size());
    return true;
  };
  TStatementPeriod p;
  if (!text.empty() && !text.starts_with("_as_at_")) {
    if (!take("_") || !take_date(p.from) || !take("_to_") || !take_date(p.to)) return std::nullopt;
  }
  if (!text.empty() && (!take("_as_at_") || !take_date(p.as_at))) return std::nullopt;
  if (!text.empty()) return std::nullopt;
  return p;
}

std::string ReportFileName(TAccountingDB& store, const ReportFile& report,
                           const TStatementPeriod& chosen) {
  return report.stem + PeriodSuffix(TReceiptFormatter::CoveredPeriod(store, report.kind, chosen)) +
         std::string(kHtml);
}

// The export set's file names for the period and date chosen, in the order
// they are written: each statement's name says the dates it covers.
std::vector<std::string> ExportFileNames(TAccountingDB& store, const TStatementPeriod& chosen) {
  std::vector<std::string> names;
  for (const ReportFile& report : kReportSet)
    names.push_back(ReportFileName(store, report, chosen));
  names.emplace_back(kLedgerCsvName);
  return names;
}

std::string ExportZipName(const TStatementPeriod& chosen) {
  return std::string(kExportZipStem) + PeriodSuffix(chosen) + std::string(kZip);
}

// Whether `name` is one an export could have written; only then is it
// joined to the export folder.
bool IsExportFileName(TAccountingDB& store, const std::string& name) {
  if (name == kLedgerCsvName) return true;
  const std::string_view text(name);
  for (const ReportFile& report : kReportSet) {
    const std::string_view stem(report.stem);
    if (!text.starts_with(stem) || !text.ends_with(kHtml)) continue;
    const std::optional<TStatementPeriod> p =
        ParsePeriodSuffix(text.substr(stem.size(), text.size() - stem.size() - kHtml.size()));
    if (p && ReportFileName(store, report, *p) == name) return true;
  }
  return false;
}

// The period and date a zip's name was made for (ExportZipName).
std::optional<TStatementPeriod> ZipPeriod(const std::string& name) {
  const std::string_view text(name);
  if (!text.starts_with(kExportZipStem) || !text.ends_with(kZip)) return std::nullopt;
  return ParsePeriodSuffix(
      text.substr(kExportZipStem.size(), text.size() - kExportZipStem.size() - kZip.size()));
}

// The period a request asks for: `from` and `to` both or neither, `as_at`
// or not, each a real date. The refusal's text when they are not.
std::optional<std::string> ReadStatementPeriod(std::string from, std::string to, std::string as_at,
                                               TStatementPeriod& period) {
  period.from = Trim(from);
  period.to = Trim(to);
  for (const std::string* end : {&period.from, &period.to}) {
    if (!end->empty() && !ParseIsoDate(*end))
      return "The period's dates must be real calendar dates written yyyy-mm-dd, for example "
             "2026-03-31.";
  }
  if (period.from.empty() != period.to.empty())
    return "Give the period's first and last date, or neither.";
  if (period.from > period.to) return "The period's last date cannot be before its first date.";
  // The balance sheet's "as at" date: entries up to and including it.
  period.as_at = Trim(as_at);
  if (!period.as_at.empty() && !ParseIsoDate(period.as_at))
    return "The \"as at\" date must be a real calendar date written yyyy-mm-dd, for example "
           "2026-03-31.";
  return std::nullopt;
}

std::filesystem::path ExportFolder(const RouteContext& ctx) {
  return PathFromUtf8(ctx.app_dir) / "exports";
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

// A statement upload is a JSON object whose "csvContent" holds the whole
// statement. Building the JSON document for it would hold the statement two
// or three times over while parsing; instead the member's text is decoded
// straight out of the body, and only the rest of the body (the member
// emptied) goes to the JSON parser. Anything unusual (escaped key names, a
// bad escape, a body that is not an object) takes the ordinary parse.
struct StatementUpload {
  std::string rest;      // the body with the statement's text emptied
  std::string_view csv;  // the statement's text as it stands in the body, escaped
};

// The end of the JSON string that opens at text[open] (the index just past
// its closing quote), or npos when it does not close.
size_t StringEnd(std::string_view text, size_t open) {
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

size_t SkipBlanks(std::string_view text, size_t i) {
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
    ++i;
  return i;
}

// Decodes one character or escape of a JSON string's inside at raw[pos]
// into `out`, moving `pos` past it; false on anything the JSON rules refuse
// (the ordinary parse then reports it).
bool DecodeUnit(std::string_view raw, size_t& pos, std::string& out) {
  out.clear();
  const auto hex4 = [&raw](size_t at, unsigned& value) {
    if (at + 4 > raw.size()) return false;
    value = 0;
    for (size_t k = at; k < at + 4; ++k) {
      const char c = raw[k];
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<unsigned>(c - 'A' + 10);
      else
        return false;
    }
    return true;
  };
  const char c = raw[pos];
  if (static_cast<unsigned char>(c) < 0x20) return false;
  if (c != '\\') {
    out += c;
    ++pos;
    return true;
  }
  if (pos + 1 >= raw.size()) return false;
  const char kind = raw[pos + 1];
  pos += 2;
  if (const int plain = JsonEscapedCharacter(kind); plain >= 0) {
    out += static_cast<char>(plain);
    return true;
  }
  if (kind != 'u') return false;
  unsigned cp = 0;
  if (!hex4(pos, cp)) return false;
  pos += 4;
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    unsigned low = 0;
    if (pos + 1 >= raw.size() || raw[pos] != '\\' || raw[pos + 1] != 'u' || !hex4(pos + 2, low) ||
        low < 0xDC00 || low > 0xDFFF)
      return false;
    pos += 6;
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
    return false;
  }
  AppendUtf8(cp, out);
  return true;
}

// The statement's lines decoded from the escaped text of its JSON string,
// one at a time, split at CR LF, LF or CR like NextLine. The text has been
// checked with IsValidJsonStringText.
class EscapedLines {
 public:
  explicit EscapedLines(std::string_view raw) : raw_(raw) {}
  bool Next(std::string& line) {
    line.clear();
    if (pos_ >= raw_.size()) return false;
    while (pos_ < raw_.size()) {
      // Plain text runs up to the next escape; it holds no line break (a raw
      // one is no JSON text).
      const size_t escape = std::min(raw_.find('\\', pos_), raw_.size());
      line.append(raw_.substr(pos_, escape - pos_));
      pos_ = escape;
      if (pos_ >= raw_.size()) break;
      DecodeUnit(raw_, pos_, unit_);
      if (unit_ == "\n") return true;
      if (unit_ == "\r") {
        size_t peek = pos_;
        if (peek < raw_.size() && DecodeUnit(raw_, peek, unit_) && unit_ == "\n") pos_ = peek;
        return true;
      }
      line += unit_;
    }
    return true;
  }

 private:
  std::string_view raw_;
  size_t pos_ = 0;
  std::string unit_;
};

bool IsValidJsonStringText(std::string_view raw) {
  std::string unit;
  for (size_t pos = 0; pos < raw.size();) {
    const char c = raw[pos];
    if (c != '\\' && static_cast<unsigned char>(c) >= 0x20) {
      ++pos;  // plain text needs no decoding
      continue;
    }
    if (!DecodeUnit(raw, pos, unit)) return false;
  }
  return true;
}

// Finds the object's first "csvContent" member at the top level and splits
// the body around its text; nullopt for anything but the plain case.
std::optional<StatementUpload> SplitStatementUpload(std::string_view body) {
  size_t i = SkipBlanks(body, 0);
  if (i >= body.size() || body[i] != '{') return std::nullopt;
  int depth = 0;
  for (; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (c == '"') {
      const size_t end = StringEnd(body, i);
      if (end == std::string_view::npos) return std::nullopt;
      const size_t after = SkipBlanks(body, end);
      const bool is_key = depth == 1 && after < body.size() && body[after] == ':';
      if (is_key && body.substr(i, end - i) == "\"csvContent\"") {
        const size_t open = SkipBlanks(body, after + 1);
        if (open >= body.size() || body[open] != '"') return std::nullopt;
        const size_t close = StringEnd(body, open);
        if (close == std::string_view::npos) return std::nullopt;
        StatementUpload upload;
        upload.csv = body.substr(open + 1, close - open - 2);
        if (!IsValidJsonStringText(upload.csv)) return std::nullopt;
        upload.rest.reserve(body.size() - (close - open) + 2);
        upload.rest.append(body.substr(0, open)).append("\"\"").append(body.substr(close));
        return upload;
      }
      i = end - 1;
    }
  }
  return std::nullopt;
}

}  // namespace

ApiAnswer RouteImportMpesa(const RouteContext& ctx) {
  const std::optional<StatementUpload> upload = SplitStatementUpload(ctx.request.body);
  const auto body = RequestFields::Parse(upload ? std::string_view(upload->rest)
                                                : std::string_view(ctx.request.body));
  if (!body) return ErrorAnswer(400, "Invalid CSV upload.");
  if (const auto too_long = body->TooLongText("csvContent")) return ErrorAnswer(400, *too_long);
  // The statement's lines, read in place (decoded from the body one at a
  // time, or from the parsed member when the body took the ordinary parse).
  const std::string* member = body->TextRef("csvContent");
  const bool escaped = upload && member != nullptr && member->empty();
  const std::string_view text = escaped             ? upload->csv
                                : member != nullptr ? std::string_view(*member)
                                                    : std::string_view();
  const auto lines = [&text, escaped] {
    return
        [decoder = EscapedLines(text), text, escaped, pos = size_t{0}](std::string& line) mutable {
          if (escaped) return decoder.Next(line);
          std::string_view view;
          if (!NextLine(text, pos, view)) return false;
          line.assign(view);
          return true;
        };
  };
  bool blank = true;
  std::string line;
  for (auto next = lines(); blank && next(line);)
    blank = std::all_of(line.begin(), line.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= ' '; });
  if (blank) return ErrorAnswer(400, "Selected CSV file is empty.");

  // Kept as sent, every line ending in CR LF: a copy of what was received,
  // its lines counted on the way for the progress shown.
  ProgressJob job = ctx.progress.Start("import", body->Text("progressId", ""));
  job.Phase("Saving the statement");
  std::uint64_t line_count = 0;
  const std::filesystem::path path = PathFromUtf8(ctx.app_dir) / "imports" / "mpesa_statement.csv";
  const FileResult saved = WriteTextFile(
      path,
      [next = lines(), &line_count](std::string& text_line) mutable {
        if (!next(text_line)) return false;
        ++line_count;
        return true;
      },
      LineEnding::kCrLf);
  if (!saved) {
    job.Finish(false, saved.error);
    return ErrorAnswer(500, saved.error);
  }

  // The upload is imported from the request itself; the file above keeps a
  // copy of what was received.
  job.Phase("Importing", line_count, "line");
  std::uint64_t line_number = 0;
  TAccountingDB::MpesaImportCounts counts;
  std::string error;
  const bool imported = ctx.store.ImportMpesaStatementLines(
      [next = lines(), &line_number, &job](std::string& text_line) mutable {
        if (!next(text_line)) return false;
        if (++line_number % 250 == 0) job.Advance(line_number);
        return true;
      },
      counts, error);
  if (!imported) {
    job.Finish(false, error);
    return ErrorAnswer(400, error);
  }
  job.Finish(true, "Imported " + std::to_string(line_count) +
                       " lines: " + std::to_string(counts.matched) + " matched, " +
                       std::to_string(counts.open) + " left open.");
  Json out = OkObject();
  out["matchedCount"] = counts.matched;
  out["unmatchedCount"] = counts.open;
  out["skippedDupes"] = counts.duplicates;
  out["skippedBadAmounts"] = counts.bad_amounts;
  // What the organisation portal's export held besides customer payments.
  out["statementLayout"] = counts.portal_layout ? "portal" : "simple";
  out["reportedWithdrawals"] = counts.withdrawals;
  out["reportedCharges"] = counts.charges;
  out["reportedSettlements"] = counts.settlements;
  out["reportedFailed"] = counts.failed;
  out["reportedReversals"] = counts.reversals;
  Json reported = Json::array();
  for (const TAccountingDB::MpesaReportedRow& row : counts.reported)
    reported.push_back({{"kind", row.kind},
                        {"code", row.code},
                        {"time", row.time},
                        {"details", row.details},
                        {"linkedCode", row.linked_code},
                        {"amount", row.amount}});
  out["reportedRows"] = std::move(reported);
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
  const std::string path =
      Utf8FromPath(PathFromUtf8(ctx.app_dir) / "exports" / "accounting_mpesa_template.csv");
  std::string error;
  if (!ctx.store.WriteMpesaTemplate(path, error)) return ErrorAnswer(500, error);
  Json out = OkObject();
  out["filePath"] = path;
  return OkAnswer(out);
}

ApiAnswer RouteReportPreview(const RouteContext& ctx) {
  std::string kind = ctx.request.get_param_value("kind");
  if (kind.empty()) kind = "trial_balance";
  // An optional period (document dates for the VAT schedule, entry dates for
  // the income statement and trial balance) and the balance sheet's date.
  TStatementPeriod period;
  if (const auto refused = ReadStatementPeriod(ctx.request.get_param_value("from"),
                                               ctx.request.get_param_value("to"),
                                               ctx.request.get_param_value("asAt"), period))
    return ErrorAnswer(400, *refused);
  Json out = OkObject();
  out["html"] = TReceiptFormatter::BuildStatementHtml(ctx.store, kind, period);
  return OkAnswer(out);
}

ApiAnswer RouteExportReports(const RouteContext& ctx) {
  // The body is optional: it names the progress to report under, and the
  // period and date the statements are to cover, as the reports screen shows
  // them (without them: this month's VAT return, the rest as the ledger stands).
  const auto body = RequestFields::Parse(ctx.request.body);
  TStatementPeriod chosen;
  if (body) {
    if (const auto refused = ReadStatementPeriod(body->Text("from", ""), body->Text("to", ""),
                                                 body->Text("asAt", ""), chosen))
      return ErrorAnswer(400, *refused);
  }
  ProgressJob job =
      ctx.progress.Start("export", body ? body->Text("progressId", "") : std::string());
  // Each writer creates the folder; one that cannot be written throws
  // FileError, which the router answers with 500 and its reason (the job
  // then ends as stopped).
  const std::filesystem::path folder = ExportFolder(ctx);
  const std::vector<std::string> names = ExportFileNames(ctx.store, chosen);
  const std::uint64_t files = names.size();
  job.Phase("Exporting", files, "file");
  std::uint64_t written = 0;
  for (const ReportFile& report : kReportSet) {
    TReceiptFormatter::SaveReportHtml(ctx.store, report.kind, folder / names[written], chosen);
    job.Advance(++written);
  }
  TReceiptFormatter::ExportLedgerCsv(ctx.store, folder / kLedgerCsvName);
  job.Finish(true, "Exported " + std::to_string(files) + " files.");
  Json out = OkObject();
  out["exportDir"] = Utf8FromFolder(folder);
  out["files"] = names;
  out["zipName"] = ExportZipName(chosen);
  return OkAnswer(out);
}

ApiAnswer RouteExportDownload(const RouteContext& ctx) {
  const std::string name = ctx.request.get_param_value("name");
  const std::filesystem::path folder = ExportFolder(ctx);
  constexpr const char* kNotExported =
      "That file has not been exported yet: export the statements first.";
  // The zip holds the set exported for the period its name carries.
  if (const std::optional<TStatementPeriod> chosen = ZipPeriod(name)) {
    std::vector<TZipMember> members;
    for (const std::string& file : ExportFileNames(ctx.store, *chosen)) {
      std::optional<std::string> data = ReadWholeFile(folder / file);
      if (!data) return ErrorAnswer(404, kNotExported);
      members.push_back({file, std::move(*data)});
    }
    return {200, StoredZip(members), "application/zip", name};
  }
  // Only names an export writes are looked up; anything else never reaches
  // the file system.
  if (!IsExportFileName(ctx.store, name))
    return ErrorAnswer(404, "Only the exported statements can be downloaded.");
  std::optional<std::string> data = ReadWholeFile(folder / name);
  if (!data) return ErrorAnswer(404, kNotExported);
  return {200, std::move(*data), ContentTypeOf(name), name};
}

}  // namespace orvanta
