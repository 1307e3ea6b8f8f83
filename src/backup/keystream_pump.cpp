/*
 * Produces the keystream of a sealed backup in 1 MiB chunks and XORs it into the caller's bytes.
 * For streams of at least four chunks, the constructor starts one to four workers that claim chunk
 * numbers in order and fill a ring of slots. Apply waits for the slot holding the chunk at its
 * position, making further chunks itself in the meantime, and frees the slot once that chunk is
 * used up, which lets claiming move on. Short streams, positions past the pumped chunks and
 * everything after a failed chunk go through ApplyHere on the calling thread.
 */
#include "backup/keystream_pump.h"

#include <algorithm>

#include "platform/crypto.h"

namespace orvanta::backup {
namespace {

constexpr std::size_t kBlock = 32;
constexpr std::size_t kBlocksPerChunk = kKeystreamChunk / kBlock;
// Below this length threads cost more than they save.
constexpr std::uint64_t kShortestPumped = 4 * kKeystreamChunk;

std::size_t WorkerCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  // One core is left to the caller, and an unknown count of 0 still gives one worker; eight cores
  // give four.
  return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, 4);
}

}  // namespace

KeystreamPump::KeystreamPump(std::string_view key, std::string_view iv,
                             std::uint64_t expected_length)
    : prefix_(std::string(key) + std::string(iv)) {
  if (expected_length < kShortestPumped) return;
  // Rounds up: 5 MiB plus one byte makes six chunks.
  pumped_chunks_ = (expected_length + kKeystreamChunk - 1) / kKeystreamChunk;
  const std::size_t workers = WorkerCount();
  slots_.resize(2 * workers + 2);
  for (Slot& slot : slots_) slot.bytes.resize(kKeystreamChunk);
  for (std::size_t w = 0; w < workers; ++w) workers_.emplace_back([this] { Work(); });
}

KeystreamPump::~KeystreamPump() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool KeystreamPump::ClaimNext(std::uint64_t& chunk) {
  // The last test stops a claim from reusing a slot still in use: with ten slots and chunks 0 to 2
  // consumed, chunks up to 12 may be claimed, but 13 would land in chunk 3's slot.
  if (failed_ || next_claim_ >= pumped_chunks_ || next_claim_ >= consumed_chunks_ + slots_.size())
    return false;
  chunk = next_claim_++;
  return true;
}

void KeystreamPump::Make(std::uint64_t chunk) {
  // The claim reserved this slot, so it is filled outside the lock; no reader looks at it until
  // its tag is set below.
  Slot& slot = slots_[chunk % slots_.size()];
  bool made = true;
  try {
    platform::Sha256OfCounters(prefix_, chunk * kBlocksPerChunk, kBlocksPerChunk,
                               slot.bytes.data());
  } catch (...) {
    made = false;  // the caller computes the rest itself and meets the error there
  }
  {
    const std::lock_guard lock(mutex_);
    if (made) slot.chunk = static_cast<std::int64_t>(chunk);
    failed_ = failed_ || !made;
  }
  changed_.notify_all();
}

void KeystreamPump::Work() {
  for (;;) {
    std::uint64_t chunk = 0;
    bool claimed = false;
    {
      std::unique_lock lock(mutex_);
      // The predicate claims under the lock, so a worker wakes either holding a chunk or with
      // nothing left to do, and then it exits.
      changed_.wait(lock, [&] {
        if (stopping_ || failed_ || next_claim_ >= pumped_chunks_) return true;
        claimed = ClaimNext(chunk);
        return claimed;
      });
    }
    if (!claimed) return;
    Make(chunk);
  }
}

void KeystreamPump::Apply(char* data, std::size_t size) {
  while (size > 0) {
    const std::uint64_t chunk = position_ / kKeystreamChunk;
    const std::size_t offset = static_cast<std::size_t>(position_ % kKeystreamChunk);
    const std::size_t take = std::min(size, kKeystreamChunk - offset);
    Slot* slot = nullptr;
    if (chunk < pumped_chunks_) {
      std::unique_lock lock(mutex_);
      Slot& waiting = slots_[chunk % slots_.size()];
      // While the chunk is not there, make the next one rather than wait.
      for (std::uint64_t claimed = 0;
           !failed_ && waiting.chunk != static_cast<std::int64_t>(chunk);) {
        if (ClaimNext(claimed)) {
          lock.unlock();
          Make(claimed);
          lock.lock();
        } else {
          changed_.wait(lock);
        }
      }
      if (!failed_) slot = &waiting;
    }
    if (slot == nullptr) {
      ApplyHere(data, take);
    } else {
      const unsigned char* stream = slot->bytes.data() + offset;
      for (std::size_t i = 0; i < take; ++i) data[i] = static_cast<char>(data[i] ^ stream[i]);
      position_ += take;
      // Only a span that reaches the chunk's end frees the slot; a partial span keeps it for the
      // next call.
      if (offset + take == kKeystreamChunk) {
        {
          const std::lock_guard lock(mutex_);
          slot->chunk = -1;
          consumed_chunks_ = chunk + 1;
        }
        changed_.notify_all();
      }
    }
    data += take;
    size -= take;
  }
}

void KeystreamPump::ApplyHere(char* data, std::size_t size) {
  constexpr std::size_t kBatch = 64;
  unsigned char blocks[kBatch * kBlock];
  while (size > 0) {
    const std::uint64_t block = position_ / kBlock;
    const std::size_t offset = static_cast<std::size_t>(position_ % kBlock);
    // For position 40 and 100 bytes: block 1, offset 8, four blocks are hashed, and 100 bytes from
    // byte 8 onward are used.
    const std::size_t count = std::min(kBatch, (offset + size + kBlock - 1) / kBlock);
    platform::Sha256OfCounters(prefix_, block, count, blocks);
    const std::size_t take = std::min(size, count * kBlock - offset);
    for (std::size_t i = 0; i < take; ++i)
      data[i] = static_cast<char>(data[i] ^ blocks[offset + i]);
    data += take;
    size -= take;
    position_ += take;
  }
}

}  // namespace orvanta::backup
