/*
 * Reads sealed backups from files and writes them through a replacing file. FileSource reads a
 * file in pieces and remembers its size, and CountedSource wraps another source to report progress
 * as bytes pass through. WriteSealedBackupFile seals the archive text while it is packed and
 * flushes the sealed text in parts of at least 256 KiB. It then appends the rest, overwrites the
 * placeholder with the MAC and commits. UnpackSealedBackup opens the seal, reads the archive
 * through the unsealer and checks the MAC before it reports any archive result.
 */
#include "backup/sealed_backup_file.h"

#include <algorithm>
#include <system_error>

#include "backup/backup_files.h"
#include "base/file_path.h"
#include "platform/crypto.h"

namespace orvanta::backup {

namespace {

constexpr std::size_t kSealedPart = 256 * 1024;

}  // namespace

FileSource::FileSource(const std::string& path) {
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(PathFromUtf8(path), ec);
  // When the size cannot be read, size_ keeps its initial value.
  if (!ec) size_ = bytes;
  in_.open(PathFromUtf8(path), std::ios::binary);
  opened_ = static_cast<bool>(in_);
}

std::size_t FileSource::Read(char* buffer, std::size_t size) {
  if (!opened_ || failed_ || size == 0) return 0;
  in_.read(buffer, static_cast<std::streamsize>(size));
  const auto got = static_cast<std::size_t>(in_.gcount());
  // Reading nothing without reaching the end of the file counts as a failure; a short read at the
  // end does not.
  if (got == 0 && !in_.eof()) failed_ = true;
  return got;
}

std::size_t CountedSource::Read(char* buffer, std::size_t size) {
  const std::size_t got = inner_.Read(buffer, size);
  read_ += got;
  // The total is never below what has been read, so progress never passes its end if the file grew
  // or its size is unknown.
  if (progress_ && got > 0) progress_(read_, std::max(size_, read_));
  return got;
}

bool WriteSealedBackupFile(const BackupArchive& archive, std::string_view passphrase,
                           const std::string& path, std::string& error,
                           const ProgressReport& progress) {
  const std::string salt = platform::SecureRandomBytes(kBackupSaltBytes);
  const std::string iv = platform::SecureRandomBytes(kBackupIvBytes);
  const std::uint64_t bound = archive.TextSizeBound();
  BackupSealer sealer(passphrase, salt, iv, bound);
  ReplacingFile out;
  if (!out.Open(path, error)) return false;
  std::string sealed = sealer.Front();
  const auto write_error = [&error, &path] {
    error = "Could not write " + path + " (is the disk full?).";
    return false;
  };
  bool written = true;
  std::uint64_t text_done = 0;
  const bool packed = archive.WriteText(
      [&](std::string_view piece) {
        // A record file packed from memory comes as one piece: it is sealed
        // in parts all the same, so that progress moves through it.
        for (std::size_t at = 0; at < piece.size(); at += kSealedPart) {
          const std::string_view part = piece.substr(at, kSealedPart);
          sealer.Add(part, sealed);
          text_done += part.size();
          if (progress) progress(text_done, std::max(bound, text_done));
          // The sealed buffer starts with the front and is written only once it holds 256 KiB or
          // more, so small pieces are gathered first.
          if (sealed.size() < kSealedPart) continue;
          written = out.Append(sealed);
          sealed.clear();
          if (!written) return false;
        }
        return true;
      },
      error);
  // The write failure is checked before the packing result, so its message replaces whatever the
  // packing set.
  if (!written) return write_error();
  if (!packed) return false;
  // The bound may exceed the actual text, so progress is closed at the real size.
  if (progress) progress(text_done, text_done);
  const std::string mac = sealer.Finish(sealed);
  // The MAC goes over the 64 zeros at kSealedMacOffset only after every sealed part has been
  // appended.
  if (!out.Append(sealed) || !out.Rewrite(kSealedMacOffset, mac)) return write_error();
  return out.Commit(error);
}

UnpackOutcome UnpackSealedBackup(ByteSource& sealed, std::uint64_t size,
                                 std::string_view passphrase, const std::string& staging_folder,
                                 UnpackedArchive& out, std::string& error) {
  BackupUnsealer unsealer;
  if (!unsealer.Open(sealed, passphrase, size, error)) return UnpackOutcome::kSealRefused;
  std::string archive_error;
  bool staging_failed = false;
  const bool read =
      ReadBackupArchive(unsealer, staging_folder, out, archive_error, &staging_failed);
  // The MAC decides first: an archive that does not read is only reported
  // as such when the sealed text is what was written.
  if (!unsealer.Verify(error)) return UnpackOutcome::kSealRefused;
  if (read) return UnpackOutcome::kUnpacked;
  error = archive_error;
  return staging_failed ? UnpackOutcome::kStagingFailed : UnpackOutcome::kArchiveUnreadable;
}

}  // namespace orvanta::backup
