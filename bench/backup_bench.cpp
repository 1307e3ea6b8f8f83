// How a backup of a large book costs against the floor of copying the book
// file once and hashing it once with SHA-256, in one run: sealing (snapshot,
// packing, sealing, writing), opening (reading, checking, unpacking into
// staging files) and restoring (readying the staged book through the
// store's restore entry, the safety copy and the page copy into a book the
// store holds open), with the peak resident memory of each phase and the
// time a state snapshot of the book takes while a backup runs beside it.
// See README.md.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "api/state_snapshot.h"
#include "backup/backup_archive.h"
#include "backup/backup_files.h"
#include "backup/sealed_backup_file.h"
#include "bench_build.h"
#include "platform/crypto.h"
#include "store/accounting_db.h"
#include "store/bench_book.h"
#include "store/book_restore.h"

namespace orvanta::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kPassphrase = "bench-passphrase";

double Seconds(const std::function<void()>& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best of `times` runs: the least disturbed by the rest of the machine.
double BestOf(int times, const std::function<void()>& run) {
  double best = 1e30;
  for (int i = 0; i < times; ++i) best = std::min(best, Seconds(run));
  return best;
}

// How far the resident memory rose above where it stood at the last call,
// in MB (Linux: VmHWM against VmRSS, the peak reset through clear_refs).
double GrowthSinceLastMb() {
  static double base_kb = 0;
  double peak_kb = 0;
  double now_kb = 0;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) peak_kb = std::atof(line.c_str() + 6);
    if (line.rfind("VmRSS:", 0) == 0) now_kb = std::atof(line.c_str() + 6);
  }
  std::ofstream("/proc/self/clear_refs") << "5";
  const double growth = std::max(0.0, peak_kb - base_kb);
  base_kb = now_kb;
  return growth / 1024.0;
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "backup_bench: %s\n", what.c_str());
  std::exit(1);
}

// The floor: the file copied through a buffer and hashed on the way.
void CopyAndHash(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  std::string buffer(1 << 20, '\0');
  platform::Sha256Hasher hasher;
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    hasher.Update(std::string_view(buffer.data(), got));
    out.write(buffer.data(), static_cast<std::streamsize>(got));
  }
  if (hasher.Finish().size() != 32 || !out.flush()) Fail("the floor copy failed");
}

// The parts of the last sealing, in seconds.
struct SealParts {
  double snapshot = 0;
  double digest = 0;
  double write = 0;
} last_seal;

void Seal(const std::string& book, const std::string& temp, const std::string& sealed) {
  std::string error;
  const std::string snapshot = temp + "/snapshot.sqlite3";
  fs::remove(snapshot);
  backup::BackupArchive archive({"orvanta", "Orvanta", "bench", "2026-01-01 00:00:00", "bench"});
  bool ok = true;
  last_seal.snapshot = Seconds([&] { ok = backup::SnapshotDatabaseTo(book, snapshot, error); });
  last_seal.digest = Seconds([&] {
    ok = ok && archive.AddFileFrom("orvanta_books.sqlite3", backup::ArchivedFileKind::kSqlite,
                                   snapshot, error);
  });
  last_seal.write = Seconds(
      [&] { ok = ok && backup::WriteSealedBackupFile(archive, kPassphrase, sealed, error); });
  if (!ok) Fail("sealing failed: " + error);
  fs::remove(snapshot);
}

// The parts of the last restore, in seconds.
struct RestoreParts {
  double prepare = 0;
  double safety = 0;
  double copy = 0;
} last_restore;

// Restores the staged book into `target` as the restore route does, while
// a store holds the target open; the safety copy goes again afterwards.
void Restore(const std::string& staged, const std::string& target) {
  orvanta::TAccountingDB live(target);
  std::string error;
  const auto start = Clock::now();
  if (orvanta::PrepareBookForRestore(staged, target, error) != orvanta::StagedBookOutcome::kReady)
    Fail("readying the book failed: " + error);
  const auto prepared = Clock::now();
  auto safety_done = prepared;
  bool copying = false;
  std::string safety;
  if (!backup::RestoreDatabaseFrom(target, staged, safety, error, {},
                                   [&](std::uint64_t, std::uint64_t) {
                                     if (!copying) safety_done = Clock::now();
                                     copying = true;
                                     return true;
                                   }))
    Fail("restoring failed: " + error);
  const auto done = Clock::now();
  last_restore.prepare = std::chrono::duration<double>(prepared - start).count();
  last_restore.safety = std::chrono::duration<double>(safety_done - prepared).count();
  last_restore.copy = std::chrono::duration<double>(done - safety_done).count();
  if (live.ListRecentInvoices(1).empty()) Fail("the restored book has no invoice");
  backup::DiscardSafetyCopy(safety);
}

// Opens the sealed file; restores into `target` when given (timed on its
// own in `restore_seconds`).
void Open(const std::string& sealed, const std::string& temp, const std::string& target,
          double* restore_seconds = nullptr) {
  backup::FileSource source(sealed);
  backup::UnpackedArchive archive;
  std::string error;
  if (backup::UnpackSealedBackup(source, source.Size(), kPassphrase, temp, archive, error) !=
          backup::UnpackOutcome::kUnpacked ||
      archive.files.size() != 1 || archive.files[0].data_sha256 != archive.files[0].sha256)
    Fail("opening failed: " + error);
  if (!target.empty()) {
    const double took = Seconds([&] { Restore(archive.files[0].staged_path, target); });
    if (restore_seconds != nullptr) *restore_seconds = took;
  }
}

// The longest and the typical time of a state snapshot while `busy` runs
// beside it (or, with no `busy`, for a few seconds of quiet), in ms.
std::pair<double, double> SnapshotTimes(TAccountingDB& db, const std::function<void()>& busy) {
  std::atomic<bool> done{false};
  std::thread beside([&] {
    if (busy)
      busy();
    else
      std::this_thread::sleep_for(std::chrono::seconds(3));
    done = true;
  });
  std::vector<double> times;
  while (!done) {
    times.push_back(1000.0 * Seconds([&] {
                      if (BuildStateJson(db).empty()) Fail("empty state snapshot");
                    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  beside.join();
  if (times.empty()) return {0, 0};
  std::sort(times.begin(), times.end());
  return {times.back(), times[times.size() / 2]};
}

}  // namespace
}  // namespace orvanta::bench

int main() {
  using namespace orvanta::bench;
  WarnIfNotARealBuild();
  const char* cap = std::getenv("ORVANTA_BENCH_MAX_DOCS");
  const int64_t documents = cap != nullptr ? std::max<int64_t>(1000, std::atoll(cap)) : 1000000;
  const fs::path root = fs::temp_directory_path() /
                        ("orvanta-backup-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(root / "data");
  fs::create_directories(root / "temp");
  const std::string book = (root / "data" / "orvanta_books.sqlite3").string();
  const std::string temp = (root / "temp").string();
  const std::string sealed = (root / "orvanta_bench.tvnbkp").string();
  const std::string live = (root / "live.sqlite3").string();

  std::fprintf(stderr, "prefilling a book of %lld documents...\n",
               static_cast<long long>(documents));
  PrefillBook(book, documents);
  const double book_mb = static_cast<double>(fs::file_size(book)) / (1024.0 * 1024.0);

  GrowthSinceLastMb();
  const double floor = BestOf(3, [&] { CopyAndHash(book, (root / "copy.sqlite3").string()); });
  const double floor_mb = GrowthSinceLastMb();
  fs::remove(root / "copy.sqlite3");

  double seal = 1e30;
  SealParts seal_parts;
  for (int i = 0; i < 2; ++i) {
    const double took = Seconds([&] { Seal(book, temp, sealed); });
    if (took < seal) {
      seal = took;
      seal_parts = last_seal;
    }
  }
  const double seal_mb = GrowthSinceLastMb();
  const double sealed_mb = static_cast<double>(fs::file_size(sealed)) / (1024.0 * 1024.0);

  const double open = BestOf(2, [&] { Open(sealed, temp, ""); });
  const double open_mb = GrowthSinceLastMb();

  double open_and_restore = 1e30;
  double restore = 1e30;
  RestoreParts restore_parts;
  for (int i = 0; i < 2; ++i) {
    fs::copy_file(book, live, fs::copy_options::overwrite_existing);
    double alone = 0;
    open_and_restore =
        std::min(open_and_restore, Seconds([&] { Open(sealed, temp, live, &alone); }));
    if (alone < restore) {
      restore = alone;
      restore_parts = last_restore;
    }
  }
  const double restore_mb = GrowthSinceLastMb();

  double quiet_longest = 0;
  double busy_longest = 0;
  double busy_typical = 0;
  {
    orvanta::TAccountingDB db(book);
    quiet_longest = SnapshotTimes(db, {}).first;
    const auto busy = SnapshotTimes(db, [&] { Seal(book, temp, sealed); });
    busy_longest = busy.first;
    busy_typical = busy.second;
  }

  std::printf("\nBackup of a book of %lld documents (%.0f MB; sealed %.0f MB)\n",
              static_cast<long long>(documents), book_mb, sealed_mb);
  std::printf("  floor: copy + one SHA-256 of the file  %8.3f s\n", floor);
  std::printf("  seal:  snapshot, pack, seal, write     %8.3f s   %.2f x floor  [<= 7.30]\n", seal,
              seal / floor);
  std::printf("         snapshot %.3f s, digest %.3f s, seal and write %.3f s\n",
              seal_parts.snapshot, seal_parts.digest, seal_parts.write);
  std::printf("  open:  read, check, unpack             %8.3f s   %.2f x floor  [<= 4.50]\n", open,
              open / floor);
  std::printf("  restore: ready, safety copy, page copy %8.3f s   %.2f x floor  [<= 3.00]\n",
              restore, restore / floor);
  std::printf("         ready %.3f s, safety copy %.3f s, page copy into the open book %.3f s\n",
              restore_parts.prepare, restore_parts.safety, restore_parts.copy);
  std::printf("  open + restore                         %8.3f s   %.2f x floor\n", open_and_restore,
              open_and_restore / floor);
  std::printf(
      "  memory growth, floor / seal / open / restore: %.0f / %.0f / %.0f / %.0f MB  [< 64 + "
      "SQLite cache]\n",
      floor_mb, seal_mb, open_mb, restore_mb);
  std::printf(
      "  state snapshot while a backup runs: longest %.0f ms, typical %.0f ms (quiet: "
      "longest %.0f ms)\n",
      busy_longest, busy_typical, quiet_longest);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
