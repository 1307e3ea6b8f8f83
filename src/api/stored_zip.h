// A zip archive of whole files kept as they are (method 0, "stored"): what
// the export download bundles, readable by every unzip tool and by the
// folder view of Windows. Sizes are limited to the classic 32-bit format,
// far above what an export set reaches.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

struct TZipMember {
  std::string name;  // path inside the archive, '/' separated
  std::string data;
};

// CRC-32 as zip, gzip and PNG use it (reflected polynomial 0xEDB88320).
uint32_t Crc32(std::string_view data);

// The archive's bytes. Entries carry `dos_time`/`dos_date` in the MS-DOS
// layout the format stores. Throws std::length_error past 4 GiB or 65535
// members.
std::string StoredZip(const std::vector<TZipMember>& members, uint16_t dos_time = 0,
                      uint16_t dos_date = (1 << 5) | 1);

}  // namespace orvanta
