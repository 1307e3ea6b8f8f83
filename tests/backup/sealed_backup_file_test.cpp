/*
 * Checks that an archive written to a sealed file decrypts to the archive's own JSON text, and
 * that unpacking it from that file restores each archived file into staging with the original
 * bytes. The second test sets the order of checks: unpacking weighs the MAC before it reads the
 * plaintext as an archive, and each refusal maps to its own outcome and message. Unpack lets
 * in-memory sealed texts go through the same path as files.
 */
#include "backup/sealed_backup_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "backup/backup_files.h"
#include "support/test_support.h"

namespace orvanta::backup {
namespace {

constexpr std::string_view kPassphrase = "mvua-ya-vuli";

// Content several keystream chunks long, so the worker threads take part on
// both sides.
std::string LargeContent() {
  // The extra 123 bytes leave the last chunk partial, so the worker threads also handle an uneven
  // tail.
  std::string content(5 * kKeystreamChunk + 123, '\0');
  for (std::size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>((i * 2654435761u) >> 9);
  return content;
}

// Wraps an in-memory sealed text in a TextSource and passes its length as the size, as the first
// test does with a FileSource and file.Size().
UnpackOutcome Unpack(std::string_view sealed, std::string_view passphrase,
                     const std::string& staging, UnpackedArchive& out, std::string& error) {
  TextSource source(sealed);
  return UnpackSealedBackup(source, sealed.size(), passphrase, staging, out, error);
}

TEST(SealedBackupFileTest, AWrittenArchiveOpensFromItsFileIntoStagingFiles) {
  testing::TempDir dir;
  const std::string content = LargeContent();
  std::string error;
  const std::string book = (dir.path() / "book.sqlite3").string();
  ASSERT_TRUE(WriteFileReplacing(book, content, error));
  BackupArchive archive({"orvanta", "Orvanta", "1.2.0", "2026-03-14 09:15:00", "m-1"});
  ASSERT_TRUE(archive.AddFileFrom("orvanta_books.sqlite3", ArchivedFileKind::kSqlite, book, error));
  const std::string sealed_path = (dir.path() / "out" / "orvanta_x.tvnbkp").string();
  ASSERT_TRUE(WriteSealedBackupFile(archive, kPassphrase, sealed_path, error)) << error;

  // The file is a sealed text of the archive's text, as any reader opens it.
  std::string sealed;
  ASSERT_TRUE(ReadFileBytes(sealed_path, sealed));
  std::string plaintext;
  ASSERT_TRUE(DecryptBackup(sealed, kPassphrase, plaintext, error)) << error;
  EXPECT_TRUE(plaintext == archive.JsonText());
  // Nothing but the archive is left in its folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "out"),
                          std::filesystem::directory_iterator()),
            1);

  FileSource file(sealed_path);
  UnpackedArchive unpacked;
  ASSERT_EQ(UnpackSealedBackup(file, file.Size(), kPassphrase, (dir.path() / "staging").string(),
                               unpacked, error),
            UnpackOutcome::kUnpacked)
      << error;
  ASSERT_EQ(unpacked.files.size(), 1u);
  std::string staged;
  ASSERT_TRUE(ReadFileBytes(unpacked.files[0].staged_path, staged));
  EXPECT_TRUE(staged == content);
  // The digest recorded for the staged file must agree with its data digest.
  EXPECT_EQ(unpacked.files[0].data_sha256, unpacked.files[0].sha256);
}

// The MAC is judged before what the plaintext holds: a changed or wrongly
// unlocked text is refused as such even when its plaintext is no archive.
TEST(SealedBackupFileTest, TheMacIsJudgedBeforeTheArchive) {
  testing::TempDir dir;
  const std::string not_an_archive = EncryptBackup("these are not the books", kPassphrase);
  std::string changed = not_an_archive;
  // Flipping between 'A' and 'B' always changes the character. The plaintext is 23 bytes, or 32
  // base64 digits, so the sixth character from the end is inside the ciphertext. Only the MAC can
  // catch it.
  changed[changed.size() - 6] = changed[changed.size() - 6] == 'A' ? 'B' : 'A';
  const struct {
    std::string sealed;
    std::string_view passphrase;
    UnpackOutcome outcome;
    std::string_view message;
  } cases[] = {
      {not_an_archive, kPassphrase, UnpackOutcome::kArchiveUnreadable,
       "This file is not a valid Tavuni backup copy."},
      {changed, kPassphrase, UnpackOutcome::kSealRefused,
       "Incorrect backup password or damaged backup file."},
      {not_an_archive, "mvua-ya-vulI", UnpackOutcome::kSealRefused,
       "Incorrect backup password or damaged backup file."},
      {"TVNBKP1|", kPassphrase, UnpackOutcome::kSealRefused,
       "This backup file appears incomplete."},
  };
  for (const auto& item : cases) {
    UnpackedArchive out;
    std::string error;
    EXPECT_EQ(Unpack(item.sealed, item.passphrase, dir.str(), out, error), item.outcome)
        << item.sealed;
    EXPECT_EQ(error, item.message) << item.sealed;
  }
}

}  // namespace
}  // namespace orvanta::backup
