// Rendering cost grows with the length of the text, not with its square: a
// long name must not hold the API lock for minutes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "render/receipt_formatter.h"
#include "render_fixtures.h"

namespace orvanta::testing {
namespace {

// The fastest of a few runs of rendering an invoice (A4 and slip) whose name
// and items each hold `chars` characters of words.
double RenderSeconds(size_t chars) {
  TInvoiceRecord inv;
  inv.invoice_no = "INV-2026-0001";
  inv.invoice_date = "2026-03-01";
  inv.due_date = "2026-03-31";
  inv.tax_mode = "VAT_16_EXCL";
  inv.tender_mode = "CREDIT_INVOICE";
  inv.subtotal_kes = 1000;
  inv.vat_kes = 160;
  inv.total_kes = inv.balance_kes = 1160;
  std::string words;
  while (words.size() < chars) words += "Duka la Mama Wanjiku \xC3\xA9 ";
  inv.customer_name = inv.item_summary = words.substr(0, chars);
  const TAccountingSettings settings = SampleSettings();
  double best = 1e9;
  double spent = 0;
  // Several runs, keeping the fastest; a slow (quadratic) renderer gets one.
  for (int run = 0; run < 7 && spent < 1.0; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const size_t size = TReceiptFormatter::BuildInvoiceHtml(inv, settings).size() +
                        TReceiptFormatter::BuildThermalInvoice(inv, settings).size();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_GT(size, chars);
    best = std::min(best, took.count());
    spent += took.count();
  }
  return best;
}

// Sizes below the allocator's threshold for mapping fresh memory: beyond it,
// page faults on every large string blur a ratio that is about the code.
TEST(LongText, EightTimesTheTextCostsLessThanSixteenTimesTheTime) {
  const double small = RenderSeconds(10000);
  const double large = RenderSeconds(80000);
  EXPECT_LT(large, 16 * small) << "10,000 characters: " << small << " s, 80,000: " << large << " s";
}

}  // namespace
}  // namespace orvanta::testing
