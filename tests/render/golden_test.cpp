// Whole-output checks: every A4 document and every statement, rendered from
// fixed records, fixed settings and the hand-worked small book on a fixed
// clock, must equal its reviewed file under golden/, byte for byte. The
// substring tests beside this file say why a part matters; these catch any
// change anywhere else on the page (a lost escape, a moved total, a figure
// read from the wrong account).
//
// The markup is stored with a line break between adjacent tags, so that a
// change shows as a readable diff; the renderers never write a line break
// themselves, so nothing else is lost. After a deliberate change to the
// markup, run the render tests with ORVANTA_UPDATE_GOLDEN=1, which rewrites
// the files instead of comparing, and review `git diff tests/render/golden`.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "render/receipt_formatter.h"
#include "render_fixtures.h"
#include "small_book.h"

namespace orvanta::testing {
namespace {

namespace fs = std::filesystem;
using F = TReceiptFormatter;

bool UpdateRequested() {
  const char* value = std::getenv("ORVANTA_UPDATE_GOLDEN");
  return value != nullptr && std::string(value) == "1";
}

std::string BreakBetweenTags(const std::string& html) {
  std::string out;
  out.reserve(html.size() + html.size() / 16);
  for (size_t i = 0; i < html.size(); ++i) {
    out += html[i];
    if (html[i] == '>' && i + 1 < html.size() && html[i + 1] == '<') out += '\n';
  }
  return out + '\n';
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Compares `html` with golden/<name>, or rewrites that file when asked to.
void ExpectGolden(const std::string& name, const std::string& html) {
  ASSERT_EQ(html.find('\n'), std::string::npos) << name << ": the markup must stay on one line";
  const std::string actual = BreakBetweenTags(html);
  const fs::path file = fs::path(ORVANTA_GOLDEN_DIR) / name;
  if (UpdateRequested()) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << actual;
    out.close();
    ASSERT_TRUE(out) << "cannot write " << file;
    std::cerr << "rewrote " << file.string() << "\n";
    return;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << file << " is missing; run with ORVANTA_UPDATE_GOLDEN=1 to create it";
  std::ostringstream expected;
  expected << in.rdbuf();
  if (expected.str() == actual) return;

  const std::vector<std::string> want = Lines(expected.str());
  const std::vector<std::string> got = Lines(actual);
  size_t line = 0;
  while (line < want.size() && line < got.size() && want[line] == got[line]) ++line;
  ADD_FAILURE() << name << " differs from its reviewed markup at line " << line + 1 << "\n"
                << "  expected: " << (line < want.size() ? want[line] : "(end of file)") << "\n"
                << "  actual:   " << (line < got.size() ? got[line] : "(end of file)") << "\n"
                << "If the change is intended, run with ORVANTA_UPDATE_GOLDEN=1 and review git "
                   "diff tests/render/golden.";
}

TEST(GoldenDocuments, EveryA4DocumentMatchesItsReviewedMarkup) {
  const TAccountingSettings s = SampleSettings();
  ExpectGolden("invoice_partly_paid_on_credit.html", F::BuildInvoiceHtml(SampleInvoice(), s));
  ExpectGolden("receipt_by_mpesa.html", F::BuildReceiptHtml(SampleReceipt(), s));
  ExpectGolden("voucher_vat_inclusive_by_bank.html", F::BuildVoucherHtml(SampleVoucher(), s));
  ExpectGolden("quotation_open.html", F::BuildQuotationHtml(SampleQuotation(), s));
  ExpectGolden("credit_note.html", F::BuildCreditNoteHtml(SampleCreditNote(), s));
}

class GoldenSmallBook : public SmallBookTest {};

TEST_F(GoldenSmallBook, JournalVoucherMatchesItsReviewedMarkup) {
  BuildSmallBook();
  TJournalEntryRecord entry;
  // The bank-paid voucher: three lines, input VAT among them.
  ASSERT_TRUE(db_->LoadJournalByNo("JNL-2026-0006", entry));
  ASSERT_EQ(entry.source_doc, "PV-2026-0001");
  ExpectGolden("journal_voucher_with_input_vat.html",
               F::BuildJournalHtml(*db_, SampleSettings(), entry));
}

TEST_F(GoldenSmallBook, EveryStatementMatchesItsReviewedMarkup) {
  BuildSmallBook();
  const struct {
    const char* kind;
    const char* file;
  } statements[] = {
      {"trial_balance", "statement_trial_balance.html"},
      {"pnl", "statement_income.html"},
      {"vat", "statement_vat_return.html"},
      {"receivables", "statement_aged_receivables.html"},
      {"balance_sheet", "statement_balance_sheet.html"},
  };
  for (const auto& st : statements) ExpectGolden(st.file, F::BuildStatementHtml(*db_, st.kind));
}

}  // namespace
}  // namespace orvanta::testing
