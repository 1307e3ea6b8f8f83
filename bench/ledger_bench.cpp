// How the cost of everyday actions grows with the size of the book.
//
// Books of 1,000, 100,000 and 1,000,000 documents are prefilled once each;
// every benchmark then measures one action against each size, all in one run,
// and the program ends by printing the ratios that matter:
//   cost at 1,000,000 / cost at 1,000   (flat means close to 1)
//   CreateInvoice / the plain-SQLite floor writing the same rows
//   import cost per line, 10,000-line statement / 100-line statement
// ORVANTA_BENCH_MAX_DOCS caps the largest book (for a quick look).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>

#include "api/state_snapshot.h"
#include "bench_build.h"
#include "store/accounting_db.h"
#include "store/bench_book.h"

namespace orvanta::bench {
namespace {

constexpr int64_t kSmall = 1000;
constexpr int64_t kMedium = 100000;
constexpr int64_t kLarge = 1000000;

// With ORVANTA_BENCH_MAX_DOCS set, its value becomes the largest size but never less than kSmall.
// For example, "500" gives 1000, and "250000" gives 250000, so only the 1,000 and 100,000 books
// run. A value atoll cannot read counts as 0, which gives 1000.
int64_t LargestBook() {
  const char* cap = std::getenv("ORVANTA_BENCH_MAX_DOCS");
  return cap != nullptr ? std::max<int64_t>(kSmall, std::atoll(cap)) : kLarge;
}

// One prefilled book per size, with the store held open on it. The counter is shared by every
// benchmark that uses the book, so references stay distinct across benchmarks and repeated runs.
struct Book {
  std::filesystem::path dir;
  std::unique_ptr<TAccountingDB> db;
  PrefillResult info;
  int64_t counter = 0;  // makes every reference unique
};

// Built once on the first call and the same path afterwards. main removes it at the end, so it
// must not be removed earlier while books still use it.
std::filesystem::path BenchRoot() {
  static const std::filesystem::path root = [] {
    auto p = std::filesystem::temp_directory_path() /
             ("orvanta-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(p);
    return p;
  }();
  return root;
}

// The static map keeps each size's book for the whole run, so each size is prefilled only once.
// Benchmarks call this before their timing loop, so prefilling is never timed. References into a
// std::map stay valid when later sizes are added.
Book& BookOfSize(int64_t documents) {
  static std::map<int64_t, Book> books;
  auto it = books.find(documents);
  if (it != books.end()) return it->second;
  Book& book = books[documents];
  book.dir = BenchRoot() / std::to_string(documents);
  const std::string path = (book.dir / "data" / "orvanta_books.sqlite3").string();
  std::filesystem::create_directories(book.dir / "data");
  std::fprintf(stderr, "prefilling a book of %lld documents...\n",
               static_cast<long long>(documents));
  book.info = PrefillBook(path, documents);
  book.db = std::make_unique<TAccountingDB>(path);
  return book;
}

// Registers only the sizes a cap allows: with a cap of 100000, only 1000 and 100000 run.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : {kSmall, kMedium, kLarge})
    if (n <= LargestBook()) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}

void BM_CreateInvoice(benchmark::State& state) {
  Book& book = BookOfSize(state.range(0));
  TInvoiceRecord record;
  std::string error;
  // Each iteration adds a real invoice, so the book grows a little as the benchmark runs.
  for (auto _ : state) {
    const std::string ref = "BNI" + std::to_string(++book.counter);
    if (!book.db->CreateInvoice("Wanjiku Traders Ltd", "P051234567X", "+254712345678", "", "",
                                "Maize flour 90 kg bags", "VAT_16_EXCL", "MPESA", ref, 11600.0,
                                record, error))
      state.SkipWithError(error.c_str());
  }
}
BENCHMARK(BM_CreateInvoice)->Apply(Sizes);

void BM_RecordCustomerReceipt(benchmark::State& state) {
  Book& book = BookOfSize(state.range(0));
  TCustomerReceiptRecord record;
  std::string error;
  for (auto _ : state) {
    const std::string ref = "BNR" + std::to_string(++book.counter);
    // Every receipt of 100 goes against the same prefilled open invoice, whose huge balance stays
    // open through any number of iterations.
    if (!book.db->RecordCustomerReceipt(static_cast<int>(book.info.open_invoice_id), "MPESA", ref,
                                        100.0, "", record, error, 2.0))
      state.SkipWithError(error.c_str());
  }
}
BENCHMARK(BM_RecordCustomerReceipt)->Apply(Sizes);

void BM_BuildStateJson(benchmark::State& state) {
  Book& book = BookOfSize(state.range(0));
  size_t bytes = 0;
  // Only the last iteration's size is kept; it is reported as the "bytes" counter.
  for (auto _ : state) bytes = BuildStateJson(*book.db).size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildStateJson)->Apply(Sizes);

// The floor: the rows one CreateInvoice writes, by plain prepared statements
// (PlainInvoiceFloor).
void BM_PlainSqliteFloor(benchmark::State& state) {
  Book& book = BookOfSize(state.range(0));
  // Uses the book's counter too, so the floor's rows never collide with those CreateInvoice wrote.
  PlainInvoiceFloor floor(*book.db);
  for (auto _ : state) floor.Write(++book.counter);
}
BENCHMARK(BM_PlainSqliteFloor)->Apply(Sizes);

// Imports a statement of `lines` lines into the 100,000-document book: three
// in ten name an open credit invoice (and are receipted at once), the rest
// wait as open items. Reported per line.
void BM_ImportMpesaStatement(benchmark::State& state) {
  const int64_t lines = state.range(0);
  // Uses the 100,000-document book, or the largest one allowed when the cap is lower.
  Book& book = BookOfSize(std::min(kMedium, LargestBook()));
  const auto path = book.dir / "statement.csv";
  // The open credit invoices are every third of the latest 300 invoices.
  const int64_t invoices = book.info.documents * 8 / 20;
  for (auto _ : state) {
    // Writing the statement is left out of the timing; only the import is measured.
    state.PauseTiming();
    {
      std::ofstream out(path);
      out << "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\r\n";
      for (int64_t i = 0; i < lines; ++i) {
        const int64_t n = ++book.counter;
        // Rounds down to a multiple of three, then steps back up to 297 invoices. With invoices =
        // 40000 and n = 157, this gives 39999 - 171 = 39828. Adding 10000000 and dropping the
        // leading digit pads it to seven digits: INV-2025-0039828.
        const int64_t invoice = invoices - invoices % 3 - 3 * (n % 100);
        char row[200];
        // Lines where i % 10 < 3, three in ten, carry an invoice reference; the rest carry SHOP.
        std::snprintf(row, sizeof row,
                      "BNM%07lld,2026-12-16 10:%02lld,0712345678,JANE WANJIRU,%s,\"1.00\"\r\n",
                      static_cast<long long>(n), static_cast<long long>(n % 60),
                      i % 10 < 3
                          ? ("INV-2025-" + std::to_string(10000000 + invoice).substr(1)).c_str()
                          : "SHOP");
        out << row;
      }
    }
    state.ResumeTiming();
    int matched = 0, open = 0, duplicates = 0;
    std::string error;
    if (!book.db->ImportMpesaStatement(path.string(), matched, open, duplicates, error))
      state.SkipWithError(error.c_str());
    // Every line must end as matched or open. The counter keeps receipt numbers unique, so no line
    // should count as a duplicate.
    if (matched + open != lines) state.SkipWithError("lines were lost");
  }
  state.SetItemsProcessed(state.iterations() * lines);
  // kIsRate with kInvert turns the line count into time per line, not lines per second.
  state.counters["per_line_us"] =
      benchmark::Counter(static_cast<double>(state.iterations() * lines),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ImportMpesaStatement)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

// Keeps every run's time so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps only per-iteration results that had no error, so aggregate rows are skipped. Each time
  // is stored in seconds, keyed by a name such as "BM_CreateInvoice/1000000".
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        seconds_[run.benchmark_name()] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }

  // A name with no stored time reads as 0, and a ratio with a zero denominator prints 0.00. So a
  // size that did not run shows 0.00, not a failure.
  void PrintRatios() const {
    std::printf("\nRatios (lower is better; the targets in brackets)\n");
    // The largest size that actually ran; sizes above it are skipped below.
    const int64_t big = std::min(kLarge, LargestBook());
    auto t = [this](const std::string& name) {
      auto it = seconds_.find(name);
      return it == seconds_.end() ? 0.0 : it->second;
    };
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    const std::string big_s = std::to_string(big), small_s = std::to_string(kSmall);
    for (const char* name : {"BM_CreateInvoice", "BM_RecordCustomerReceipt"})
      std::printf("  %-26s %s docs / %s docs: %.2f  [<= 1.50]\n", name, big_s.c_str(),
                  small_s.c_str(),
                  ratio(t(std::string(name) + "/" + big_s), t(std::string(name) + "/" + small_s)));
    std::printf("  %-26s %s docs / %s docs: %.2f  [<= 2.00]\n", "BM_BuildStateJson", big_s.c_str(),
                small_s.c_str(),
                ratio(t("BM_BuildStateJson/" + big_s), t("BM_BuildStateJson/" + small_s)));
    for (int64_t n : {kSmall, kMedium, kLarge}) {
      if (n > big) continue;
      const std::string s = std::to_string(n);
      std::printf("  CreateInvoice / floor at %-9s docs: %.2f  [<= 3.00]\n", s.c_str(),
                  ratio(t("BM_CreateInvoice/" + s), t("BM_PlainSqliteFloor/" + s)));
    }
    // Divides each per-iteration time by its line count, so the two statement lengths compare per
    // line.
    std::printf(
        "  Import per line, 10000 / 100 lines:       %.2f  [<= 1.50]\n",
        ratio(t("BM_ImportMpesaStatement/10000") / 10000, t("BM_ImportMpesaStatement/100") / 100));
    // On Linux ru_maxrss is in kilobytes and is the peak over the whole process, prefilling
    // included.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("  Peak resident memory: %.1f MB  [< 200]\n",
                static_cast<double>(usage.ru_maxrss) / 1024.0);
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
  // Ratios are printed only after every benchmark has reported. The error_code keeps a failed
  // removal from throwing.
  reporter.PrintRatios();
  std::error_code ec;
  std::filesystem::remove_all(orvanta::bench::BenchRoot(), ec);
  benchmark::Shutdown();
  return 0;
}
