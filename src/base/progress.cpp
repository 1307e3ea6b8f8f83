/*
 * Keeps a mutex-guarded list of job entries. ProgressJob handles update them, and the screens read
 * them as ProgressStatus snapshots. A job reports through the board's private calls by its id.
 * Each read is counted on the entry and wakes any report that SetDone is holding part-way.
 * Finished entries are trimmed, oldest first, after each start and finish; running ones stay.
 */
#include "base/progress.h"

#include <algorithm>
#include <utility>

namespace orvanta {

namespace {

// 12000 as "12,000".
std::string Grouped(std::uint64_t value) {
  std::string digits = std::to_string(value);
  // Commas go in from the right, every three digits: 1234567 becomes "1234,567" and then
  // "1,234,567".
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

constexpr auto kHoldLimit = std::chrono::seconds(10);
constexpr std::string_view kStopped = "The work stopped before it was done.";

}  // namespace

std::optional<int> ProgressStatus::Percent() const {
  if (total == 0) return std::nullopt;
  // A done count past the total counts as the total, so the percentage stops at 100.
  const std::uint64_t part = std::min(done, total);
  return static_cast<int>((part * 100) / total);
}

std::string ProgressStatus::Text() const {
  if (!running && !message.empty()) return message;
  if (total == 0) return phase + "…";
  // Percent has a value here, because total is nonzero.
  if (unit.empty()) return phase + "… " + std::to_string(*Percent()) + " %";
  return phase + " " + unit + " " + Grouped(std::min(done, total)) + " of " + Grouped(total);
}

ProgressJob::ProgressJob(ProgressJob&& other) noexcept
    : board_(std::exchange(other.board_, nullptr)), id_(std::move(other.id_)) {}

ProgressJob& ProgressJob::operator=(ProgressJob&& other) noexcept {
  if (this != &other) {
    // If the job being replaced still reports to a board, it is recorded as stopped before it
    // takes on the other's place.
    if (board_ != nullptr) board_->SetFinished(id_, false, kStopped);
    board_ = std::exchange(other.board_, nullptr);
    id_ = std::move(other.id_);
  }
  return *this;
}

ProgressJob::~ProgressJob() {
  if (board_ != nullptr) board_->SetFinished(id_, false, kStopped);
}

void ProgressJob::Phase(std::string_view phase, std::uint64_t total, std::string_view unit) {
  if (board_ != nullptr) board_->SetPhase(id_, phase, total, unit);
}

void ProgressJob::Advance(std::uint64_t done) {
  if (board_ != nullptr) board_->SetDone(id_, done, std::nullopt);
}

ProgressReport ProgressJob::Reporter() {
  if (board_ == nullptr) return [](std::uint64_t, std::uint64_t) {};
  // The callback holds its own copies of the board pointer and the id, not a reference to this
  // handle.
  return [board = board_, id = id_](std::uint64_t done, std::uint64_t total) {
    board->SetDone(id, done, total);
  };
}

void ProgressJob::Finish(bool ok, std::string_view message) {
  if (board_ == nullptr) return;
  board_->SetFinished(id_, ok, message);
  // Clearing the board pointer keeps the destructor from marking the finished job as stopped.
  board_ = nullptr;
}

ProgressBoard::ProgressBoard(Clock now) : now_(std::move(now)) {}

bool ProgressBoard::UsableId(std::string_view id) {
  if (id.size() < 8 || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

void ProgressBoard::HoldPartWayUntilSeen(bool hold) {
  const std::lock_guard<std::mutex> held(mutex_);
  hold_part_way_ = hold;
}

ProgressJob ProgressBoard::Start(std::string_view kind, std::string_view wanted_id) {
  const std::lock_guard<std::mutex> held(mutex_);
  std::string id(wanted_id);
  if (!UsableId(id) || FindLocked(id) != nullptr) {
    do {
      // Of the same shape as a chosen id: "job-00000001".
      const std::string number = std::to_string(next_number_++);
      id = "job-" + std::string(number.size() < 8 ? 8 - number.size() : 0, '0') + number;
    } while (FindLocked(id) != nullptr);
  }
  Entry entry;
  entry.id = id;
  entry.kind = std::string(kind);
  entry.started = entry.phase_started = now_();
  entries_.push_back(std::move(entry));
  // Runs after the new entry is added, so the kept count includes it.
  DropOldFinished();
  return ProgressJob(this, id);
}

std::optional<ProgressStatus> ProgressBoard::Find(std::string_view id) {
  const std::lock_guard<std::mutex> held(mutex_);
  Entry* entry = FindLocked(id);
  if (entry == nullptr) return std::nullopt;
  return StatusOf(*entry);
}

std::optional<ProgressStatus> ProgressBoard::NewestRunning(std::string_view kind) {
  const std::lock_guard<std::mutex> held(mutex_);
  // Entries are oldest first, so walking from the back finds the newest.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (it->running && it->kind == kind) return StatusOf(*it);
  return std::nullopt;
}

ProgressBoard::Entry* ProgressBoard::FindLocked(std::string_view id) {
  for (Entry& entry : entries_)
    if (entry.id == id) return &entry;
  return nullptr;
}

ProgressStatus ProgressBoard::StatusOf(Entry& entry) {
  ++entry.reads;
  // Each read is counted for the entry and wakes any report in SetDone that is waiting for it.
  read_.notify_all();
  ProgressStatus status;
  status.id = entry.id;
  status.kind = entry.kind;
  status.phase = entry.phase;
  status.unit = entry.unit;
  status.done = entry.done;
  status.total = entry.total;
  status.running = entry.running;
  status.ok = entry.ok;
  status.message = entry.message;
  const auto now = now_();
  status.elapsed_seconds = std::chrono::duration<double>(now - entry.started).count();
  const double in_phase = std::chrono::duration<double>(now - entry.phase_started).count();
  // Estimated from the phase's pace so far: with 250 of 1000 done after 10 seconds, 10 × 750 / 250
  // = 30 seconds are left.
  if (entry.running && entry.total > entry.done && entry.done > 0 && in_phase >= 1.0)
    status.seconds_left =
        in_phase * static_cast<double>(entry.total - entry.done) / static_cast<double>(entry.done);
  return status;
}

void ProgressBoard::SetPhase(const std::string& id, std::string_view phase, std::uint64_t total,
                             std::string_view unit) {
  const std::lock_guard<std::mutex> held(mutex_);
  Entry* entry = FindLocked(id);
  if (entry == nullptr) return;
  entry->phase = std::string(phase);
  entry->unit = std::string(unit);
  entry->done = 0;
  entry->total = total;
  entry->phase_started = now_();
  // A new phase can hold again at its own thirds.
  entry->holds = 0;
}

void ProgressBoard::SetDone(const std::string& id, std::uint64_t done,
                            std::optional<std::uint64_t> total) {
  std::unique_lock<std::mutex> held(mutex_);
  Entry* entry = FindLocked(id);
  if (entry == nullptr) return;
  entry->done = done;
  if (total) entry->total = *total;
  if (!hold_part_way_ || entry->total == 0 || entry->done >= entry->total) return;
  // The thirds of the phase the report has reached: a hold at the first
  // report past one third and at the first past two.
  const int thirds = static_cast<int>(entry->done * 3 / entry->total);
  if (thirds <= entry->holds) return;
  // The entry stays where it is while this job waits: only finished jobs
  // are ever dropped.
  entry->holds = thirds;
  const std::uint64_t reads = entry->reads;
  // wait_for releases the mutex while it waits, so the screen's read can take it. The predicate
  // ends the wait once reads has grown, and kHoldLimit ends it after ten seconds regardless.
  read_.wait_for(held, kHoldLimit, [entry, reads] { return entry->reads > reads; });
}

void ProgressBoard::SetFinished(const std::string& id, bool ok, std::string_view message) {
  const std::lock_guard<std::mutex> held(mutex_);
  Entry* entry = FindLocked(id);
  if (entry == nullptr) return;
  entry->running = false;
  entry->ok = ok;
  entry->message = std::string(message);
  // A successful job shows its phase complete, even if its last report fell short.
  if (ok && entry->total > 0) entry->done = entry->total;
  DropOldFinished();
}

void ProgressBoard::DropOldFinished() {
  // Only finished entries are removed, oldest first, until the count is down to kKeptJobs. Running
  // jobs alone can keep the list above that.
  for (auto it = entries_.begin(); entries_.size() > kKeptJobs && it != entries_.end();) {
    if (it->running)
      ++it;
    else
      it = entries_.erase(it);
  }
}

}  // namespace orvanta
