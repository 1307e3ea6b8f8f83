// The keystream of a sealed backup (see sealed_backup.h), computed ahead on
// worker threads while the caller does the rest of the sealing or opening:
// the keystream depends only on the key, the IV and the position, so it can
// be made before the data it covers arrives.
//
// The stream is cut into chunks of kKeystreamChunk bytes, claimed in order
// by the workers and, whenever it would otherwise wait, by the caller too;
// at most a few chunks wait at any time, so memory stays a few megabytes
// whatever the length. Positions beyond the expected length are computed on
// the calling thread. One object serves one calling thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvanta::backup {

inline constexpr std::size_t kKeystreamChunk = std::size_t{1} << 20;

class KeystreamPump {
 public:
  // `expected_length`: how many bytes the caller will probably use; short
  // streams are computed on the calling thread alone.
  KeystreamPump(std::string_view key, std::string_view iv, std::uint64_t expected_length);
  ~KeystreamPump();
  KeystreamPump(const KeystreamPump&) = delete;
  KeystreamPump& operator=(const KeystreamPump&) = delete;

  // XORs the next `size` bytes of the keystream into `data`.
  void Apply(char* data, std::size_t size);

 private:
  struct Slot {
    std::vector<unsigned char> bytes;
    std::int64_t chunk = -1;  // the chunk the bytes hold, -1 while free
  };

  void Work();
  // Under the lock: claims the next chunk when one may be made now.
  bool ClaimNext(std::uint64_t& chunk);
  void Make(std::uint64_t chunk);  // without the lock
  void ApplyHere(char* data, std::size_t size);

  std::string prefix_;  // key || IV
  std::uint64_t position_ = 0;
  std::uint64_t pumped_chunks_ = 0;  // chunks the workers make; beyond them ApplyHere

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  std::uint64_t consumed_chunks_ = 0;
  std::uint64_t next_claim_ = 0;
  bool stopping_ = false;
  bool failed_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace orvanta::backup
