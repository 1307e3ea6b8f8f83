// Rendering cost grows with the length of the text, not with its square: a
// long customer name or item summary must not hold the API lock for minutes.
//
// One benchmark renders an invoice (the A4 page and the 80 mm slip) whose
// name and items each hold N characters of words, for N of 10,000 and
// 80,000; the program ends by printing the ratio of the two costs against
// its target (eight times the text in less than sixteen times the time).
// Both sizes stay below the allocator's threshold for mapping fresh memory:
// beyond it, page faults on every large string blur a ratio about the code.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench_build.h"
#include "render/receipt_formatter.h"

namespace orvanta::bench {
namespace {

constexpr int64_t kShort = 10000;
constexpr int64_t kLong = 80000;

TInvoiceRecord InvoiceWithText(size_t chars) {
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
  return inv;
}

TAccountingSettings Settings() {
  TAccountingSettings s;
  s.company_name = "Baraka Agro Supplies Ltd";
  s.address_line = "P.O. Box 4521-00100, Nairobi";
  s.kra_pin_info = "KRA PIN: P051234567X";
  s.default_vat_mode = "VAT_16_EXCL";
  s.vat_rate_pct = 16;
  s.brand_color = "#0369a1";
  return s;
}

void BM_RenderLongInvoice(benchmark::State& state) {
  const TInvoiceRecord inv = InvoiceWithText(static_cast<size_t>(state.range(0)));
  const TAccountingSettings settings = Settings();
  for (auto _ : state) {
    std::string a4 = TReceiptFormatter::BuildInvoiceHtml(inv, settings);
    std::string slip = TReceiptFormatter::BuildThermalInvoice(inv, settings);
    benchmark::DoNotOptimize(a4);
    benchmark::DoNotOptimize(slip);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderLongInvoice)->Arg(kShort)->Arg(kLong)->Unit(benchmark::kMicrosecond);

// Keeps every run's time so the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        seconds_[run.benchmark_name()] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    auto t = [this](int64_t chars) {
      auto it = seconds_.find("BM_RenderLongInvoice/" + std::to_string(chars));
      return it == seconds_.end() ? 0.0 : it->second;
    };
    const double ratio = t(kShort) > 0 ? t(kLong) / t(kShort) : 0.0;
    std::printf("\nRatio (lower is better; the target in brackets)\n");
    std::printf("  Render %lld / %lld characters: %.2f  [< 16.00; linear is 8]\n",
                static_cast<long long>(kLong), static_cast<long long>(kShort), ratio);
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace
}  // namespace orvanta::bench

int main(int argc, char** argv) {
  orvanta::bench::WarnIfNotARealBuild();
  benchmark::Initialize(&argc, argv);
  orvanta::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
