/*
 * Builds a zip archive in memory with every member stored uncompressed. For each member, StoredZip
 * writes a local header, the name and the raw bytes into the output, and appends the matching
 * central directory record to a second buffer. After the last member that buffer is copied in and
 * the end-of-central-directory record closes the file. Every size and offset passes through
 * Checked32, so a value past 32 bits throws length_error instead of being truncated.
 */
#include "api/stored_zip.h"

#include <array>
#include <limits>
#include <stdexcept>

namespace orvanta {

namespace {

// Built at compile time: entry n is the CRC of the single byte n after its eight shift steps, so
// Crc32 can fold in one byte per table lookup.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1U) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Zip stores every number little-endian.
void Put16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFFU);
  out += static_cast<char>((value >> 8) & 0xFFU);
}
void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFFU);
  Put16(out, value >> 16);
}

uint32_t Checked32(size_t value) {
  if (value > std::numeric_limits<uint32_t>::max())
    throw std::length_error("The export set is too large for one zip file.");
  return static_cast<uint32_t>(value);
}

}  // namespace

uint32_t Crc32(std::string_view data) {
  // Starts from all ones and inverts at the end, so an empty input gives 0.
  uint32_t crc = 0xFFFFFFFFU;
  for (char ch : data) crc = kCrcTable[(crc ^ static_cast<unsigned char>(ch)) & 0xFFU] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFU;
}

std::string StoredZip(const std::vector<TZipMember>& members, uint16_t dos_time,
                      uint16_t dos_date) {
  if (members.size() > 0xFFFF) throw std::length_error("Too many files for one zip file.");
  std::string out;
  std::string directory;
  for (const TZipMember& m : members) {
    const uint32_t crc = Crc32(m.data);
    const uint32_t size = Checked32(m.data.size());
    // Taken before the header is written, because the central record must point back to where this
    // member's local header begins.
    const uint32_t offset = Checked32(out.size());
    const uint32_t name_length = Checked32(m.name.size());
    if (name_length > 0xFFFF) throw std::length_error("A file name is too long for a zip file.");
    // Local file header.
    Put32(out, 0x04034B50U);
    Put16(out, 10);        // version needed: 1.0, stored
    Put16(out, 1U << 11);  // names are UTF-8
    Put16(out, 0);         // method: stored
    Put16(out, dos_time);
    Put16(out, dos_date);
    Put32(out, crc);
    // The compressed and uncompressed sizes are the same value, since method 0 keeps the bytes as
    // they are.
    Put32(out, size);
    Put32(out, size);
    Put16(out, name_length);
    Put16(out, 0);
    out += m.name;
    out += m.data;
    // Its central directory record.
    Put32(directory, 0x02014B50U);
    Put16(directory, 20);  // made by: 2.0
    Put16(directory, 10);
    Put16(directory, 1U << 11);
    Put16(directory, 0);
    Put16(directory, dos_time);
    Put16(directory, dos_date);
    Put32(directory, crc);
    Put32(directory, size);
    Put32(directory, size);
    Put16(directory, name_length);
    Put16(directory, 0);  // extra field
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, offset);
    directory += m.name;
  }
  // The directory starts right after the last member's data; this offset and the directory's size
  // go into the end record.
  const uint32_t directory_offset = Checked32(out.size());
  out += directory;
  Put32(out, 0x06054B50U);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(members.size()));
  Put16(out, static_cast<uint32_t>(members.size()));
  Put32(out, Checked32(directory.size()));
  Put32(out, directory_offset);
  Put16(out, 0);
  // Checks the finished archive as well, since the directory and end record can push the total
  // past 32 bits after every member fitted.
  Checked32(out.size());
  return out;
}

}  // namespace orvanta
