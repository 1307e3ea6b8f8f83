// Long work that shows how far it has come: backups, restores, statement
// imports and exports. The work holds a ProgressJob and says what it is
// doing (a phase, and how much of it is done); the screens poll the board
// for the job's status, by the job's id (which the browser may choose, so
// that it can ask before the request that started the work has answered) or
// as the newest running job of a kind (so that a screen opened again finds
// work that is still running).
//
// The board keeps every running job and the last finished ones (kKeptJobs
// in all). Every call is safe from any thread; `mutex_` guards the jobs. A
// job must not outlive its board.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta {

// How much of a phase is done: `done` of `total` (bytes, pages, lines).
using ProgressReport = std::function<void(std::uint64_t done, std::uint64_t total)>;

// A job as the screens see it.
struct ProgressStatus {
  std::string id;
  std::string kind;   // "backup", "restore", "import", "export"
  std::string phase;  // what is being done: "Sealing", "Importing"
  std::string unit;   // what is counted ("line"), or "" to show a percentage
  std::uint64_t done = 0;
  std::uint64_t total = 0;  // 0 when the phase has no measure
  bool running = true;
  bool ok = false;      // once finished: whether the work succeeded
  std::string message;  // once finished: its outcome in words
  double elapsed_seconds = 0;
  // The rest of the phase at the pace it has gone so far, once it has run
  // for a second and something is done.
  std::optional<double> seconds_left;

  // 0 to 100 through the phase; nullopt when it has no measure.
  std::optional<int> Percent() const;
  // "Sealing… 48 %", "Importing line 12,000 of 40,000", "Checking the book…";
  // the message once finished.
  std::string Text() const;
};

class ProgressBoard;

// The work's end of a job: a handle that reports to its board. A job that
// is destroyed unfinished (an exception ended the work) counts as failed.
// One thread at a time uses a job.
class ProgressJob {
 public:
  ProgressJob() = default;  // reports nowhere
  ProgressJob(ProgressJob&& other) noexcept;
  ProgressJob& operator=(ProgressJob&& other) noexcept;
  ProgressJob(const ProgressJob&) = delete;
  ProgressJob& operator=(const ProgressJob&) = delete;
  ~ProgressJob();

  const std::string& id() const { return id_; }

  // A new phase; nothing of it is done yet.
  void Phase(std::string_view phase, std::uint64_t total = 0, std::string_view unit = "");
  // How much of the phase is done now.
  void Advance(std::uint64_t done);
  // Advance, taking the phase's total from the report as well (callable
  // also for a job that reports nowhere).
  ProgressReport Reporter();
  void Finish(bool ok, std::string_view message);

 private:
  friend class ProgressBoard;
  ProgressJob(ProgressBoard* board, std::string id) : board_(board), id_(std::move(id)) {}
  ProgressBoard* board_ = nullptr;
  std::string id_;
};

class ProgressBoard {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::size_t kKeptJobs = 24;

  explicit ProgressBoard(Clock now = &std::chrono::steady_clock::now);
  ProgressBoard(const ProgressBoard&) = delete;
  ProgressBoard& operator=(const ProgressBoard&) = delete;

  // A new running job of `kind`, under `wanted_id` when that is a usable id
  // (UsableId) that no kept job has, else under one of the board's own.
  ProgressJob Start(std::string_view kind, std::string_view wanted_id = "");
  // The kept job with this id.
  std::optional<ProgressStatus> Find(std::string_view id);
  // The newest running job of `kind`.
  std::optional<ProgressStatus> NewestRunning(std::string_view kind);

  // 8 to 64 characters, each a letter, a digit, '-' or '_'.
  static bool UsableId(std::string_view id);

  // For the screens' own tests: in each phase, the job's first report past
  // one third and its first past two thirds (short of the end) wait until
  // the job's status has been read (or ten seconds have passed), so that a
  // test sees the bar move part-way whatever the speed of the machine. Off
  // unless switched on.
  void HoldPartWayUntilSeen(bool hold);

 private:
  friend class ProgressJob;
  struct Entry {
    std::string id;
    std::string kind;
    std::string phase;
    std::string unit;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    bool running = true;
    bool ok = false;
    std::string message;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point phase_started;
    std::uint64_t reads = 0;
    int holds = 0;  // thirds of this phase it has waited at (0 to 2)
  };

  Entry* FindLocked(std::string_view id);
  ProgressStatus StatusOf(Entry& entry);
  void SetPhase(const std::string& id, std::string_view phase, std::uint64_t total,
                std::string_view unit);
  void SetDone(const std::string& id, std::uint64_t done, std::optional<std::uint64_t> total);
  void SetFinished(const std::string& id, bool ok, std::string_view message);
  void DropOldFinished();

  Clock now_;
  std::mutex mutex_;
  std::condition_variable read_;
  std::list<Entry> entries_;  // oldest first; a list, so that a held job's entry stays put
  std::uint64_t next_number_ = 1;
  bool hold_part_way_ = false;
};

}  // namespace orvanta
