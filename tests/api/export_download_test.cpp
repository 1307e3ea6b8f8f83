// GET /api/export-download: the export set's own files, one by one or as a
// stored zip, and nothing else.
#include <cstdint>
#include <string>

#include "api/api_fixture.h"
#include "api/stored_zip.h"

namespace orvanta::testing {
namespace {

// Assembles a little-endian 32-bit value from four bytes starting at `at`. Each byte goes through
// unsigned char first, so a byte of 0x80 or more is not sign-extended. For example, the bytes 50
// 4B 03 04 give 0x04034B50. There is no bounds check, so the caller must keep at + 3 inside the
// string.
uint32_t Le32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}
// The 16-bit counterpart of Le32: the byte at `at` is the low half and the next byte is the high
// half.
uint16_t Le16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// One archive entry as read back: the name and bytes from its local header, and the CRC the header
// claims, which the tests compare with Crc32 of the bytes.
struct Member {
  std::string name, data;
  uint32_t crc;
};
// Walks the local headers of a stored zip, checking the central directory
// agrees on the count.
std::vector<Member> ReadStoredZip(const std::string& zip) {
  std::vector<Member> out;
  size_t at = 0;
  // Each pass needs a whole 30-byte local header carrying the local-header signature. The walk
  // stops at the first other signature, which here is the central directory.
  while (at + 30 <= zip.size() && Le32(zip, at) == 0x04034B50U) {
    // Zip local header offsets: 8 is the compression method (0 is stored), 14 the CRC-32, 18 and
    // 22 the compressed and uncompressed sizes (equal when stored), 26 the name length and 28 the
    // extra-field length.
    EXPECT_EQ(Le16(zip, at + 8), 0) << "stored, not compressed";
    const uint32_t crc = Le32(zip, at + 14);
    const uint32_t size = Le32(zip, at + 18);
    EXPECT_EQ(Le32(zip, at + 22), size);
    const uint16_t name_length = Le16(zip, at + 26);
    const uint16_t extra = Le16(zip, at + 28);
    // The data follows the fixed header, the name and the extra field. For "a.txt" with no extra
    // field at offset 0, data_at is 35, and with "alpha" (5 bytes) the next header starts at 40.
    const size_t data_at = at + 30 + name_length + extra;
    out.push_back({zip.substr(at + 30, name_length), zip.substr(data_at, size), crc});
    at = data_at + size;
  }
  // The end-of-central-directory record is taken as exactly the last 22 bytes, so an archive
  // comment after it would throw these checks off.
  const size_t end = zip.size() - 22;
  EXPECT_EQ(Le32(zip, end), 0x06054B50U);
  // Offset 10 of that record is the total entry count, which must match the members walked. Offset
  // 16 is where the central directory starts.
  EXPECT_EQ(Le16(zip, end + 10), out.size());
  EXPECT_EQ(Le32(zip, end + 16), at) << "the central directory follows the last file";
  return out;
}

TEST(StoredZipTest, CrcAndLayout) {
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926U);  // the standard check value
  // An empty input gives 0 because CRC-32's initial value and final XOR cancel when no bytes are
  // fed in.
  EXPECT_EQ(Crc32(""), 0U);
  const std::string zip =
      StoredZip({{"a.txt", "alpha"}, {"b/c.csv", std::string("x\0y", 3)}, {"empty", ""}});
  const std::vector<Member> members = ReadStoredZip(zip);
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[1].name, "b/c.csv");
  EXPECT_EQ(members[1].data, std::string("x\0y", 3));
  for (const Member& m : members) EXPECT_EQ(m.crc, Crc32(m.data)) << m.name;
  // With no members the loop never runs, but the end record must still be present, with a count of
  // 0 and a directory offset of 0.
  EXPECT_EQ(ReadStoredZip(StoredZip({})).size(), 0u);
}

class ExportDownloadTest : public ApiServerTest {};

TEST_F(ExportDownloadTest, OffersEachExportedFileAndAllOfThemAsOneZip) {
  const Reply before = Get("/api/export-download?name=general_ledger_audit.csv");
  // Before any export, a name from the set gets this 404. It differs from the refusal given to
  // names outside the set.
  EXPECT_EQ(before.status, 404);
  EXPECT_EQ(before.json["error"],
            "That file has not been exported yet: export the statements first.");

  const Reply exported = Post("/api/export-reports", "{}");
  ASSERT_EQ(exported.status, 200);
  const Json files = exported.json["files"];
  ASSERT_EQ(files.size(), 6u);
  EXPECT_EQ(exported.json["zipName"], "statements_export.zip");
  for (const Json& name : files) {
    SCOPED_TRACE(name.get<std::string>());
    const Reply file = Get("/api/export-download?name=" + name.get<std::string>());
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body, ReadFile(dir_.path() / "exports" / name.get<std::string>()));
    EXPECT_EQ(file.Header("Content-Disposition"),
              "attachment; filename=\"" + name.get<std::string>() + "\"");
  }
  EXPECT_EQ(Get("/api/export-download?name=general_ledger_audit.csv").Header("Content-Type"),
            "text/csv; charset=utf-8");

  const Reply zip = Get("/api/export-download?name=statements_export.zip");
  ASSERT_EQ(zip.status, 200);
  EXPECT_EQ(zip.Header("Content-Type"), "application/zip");
  const std::vector<Member> members = ReadStoredZip(zip.body);
  ASSERT_EQ(members.size(), files.size());
  for (size_t i = 0; i < members.size(); ++i) {
    // The zip holds the files in the same order the export listed them.
    EXPECT_EQ(members[i].name, files[i]);
    EXPECT_EQ(members[i].data, ReadFile(dir_.path() / "exports" / members[i].name));
    EXPECT_EQ(members[i].crc, Crc32(members[i].data));
  }
}

// A set exported for a period is offered under the names that say so; its
// zip, named for the period and date chosen, holds that set.
TEST_F(ExportDownloadTest, APeriodsSetIsOfferedUnderItsOwnNames) {
  const Reply exported =
      Post("/api/export-reports",
           R"({"from":"2026-02-01","to":"2026-02-28","asAt":"2026-02-28","progressId":"p-1"})");
  ASSERT_EQ(exported.status, 200) << exported.body;
  const Json files = exported.json["files"];
  ASSERT_EQ(files.size(), 6u);
  EXPECT_EQ(files[3], "4_balance_sheet_position_as_at_2026-02-28.html");
  for (const Json& name : files) {
    SCOPED_TRACE(name.get<std::string>());
    const Reply file = Get("/api/export-download?name=" + name.get<std::string>());
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body, ReadFile(dir_.path() / "exports" / name.get<std::string>()));
  }
  const std::string zip_name = exported.json["zipName"];
  EXPECT_EQ(zip_name, "statements_export_2026-02-01_to_2026-02-28_as_at_2026-02-28.zip");
  const Reply zip = Get("/api/export-download?name=" + zip_name);
  ASSERT_EQ(zip.status, 200);
  EXPECT_EQ(zip.Header("Content-Disposition"), "attachment; filename=\"" + zip_name + "\"");
  const std::vector<Member> members = ReadStoredZip(zip.body);
  ASSERT_EQ(members.size(), files.size());
  for (size_t i = 0; i < members.size(); ++i) EXPECT_EQ(members[i].name, files[i]);
  // Another period's set, or the set without dates, has not been exported.
  for (const char* other : {"statements_export.zip", "statements_export_as_at_2026-02-28.zip",
                            "1_balanced_trial_balance_2026-01-01_to_2026-01-31.html"}) {
    SCOPED_TRACE(other);
    const Reply reply = Get(std::string("/api/export-download?name=") + other);
    // These names have the right shape but were not exported in this run, so they get the "not
    // exported yet" answer rather than the refusal.
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.json["error"],
              "That file has not been exported yet: export the statements first.");
  }
}

// Every name here gets one and the same 404 refusal: a real file in exports/, traversal (plain and
// percent-encoded), absolute paths, prefixed or upper-cased names, the empty name, an encoded NUL,
// impossible or unpadded dates, and dated names whose shape does not match their report.
TEST_F(ExportDownloadTest, NoOtherNameReachesTheFileSystem) {
  ASSERT_EQ(Post("/api/export-reports", "{}").status, 200);
  ASSERT_EQ(Post("/api/template", "{}").status, 200);  // in exports/, but not of the set
  for (const std::string name :
       {"accounting_mpesa_template.csv", "../data/orvanta_books.sqlite3", "..%2Fui%2Findex.html",
        "/etc/passwd", "exports/general_ledger_audit.csv", "GENERAL_LEDGER_AUDIT.CSV", "",
        "general_ledger_audit.csv%00.zip",
        // lookalikes of the dated names
        "1_balanced_trial_balance_..%2F..%2Fdata%2Forvanta_books.sqlite3.html",
        "1_balanced_trial_balance_2026-02-30_to_2026-03-31.html",
        "1_balanced_trial_balance_2026-03-01_to_2026-03-31_as_at_2026-03-31.html",
        "3_kra_vat_return_schedule.html", "4_balance_sheet_position_2026-03-01_to_2026-03-31.html",
        "5_aged_receivables_cashflow_as_at_2026-03-15.html", "statements_export_..%2Fx.zip",
        "statements_export_2026-03-01.zip",
        "1_balanced_trial_balance_2026-3-1_to_2026-3-31.html"}) {
    SCOPED_TRACE(name);
    const Reply reply = Get("/api/export-download?name=" + name);
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.json["error"], "Only the exported statements can be downloaded.");
  }
}

}  // namespace
}  // namespace orvanta::testing
