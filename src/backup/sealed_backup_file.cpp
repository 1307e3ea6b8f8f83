#include "backup/sealed_backup_file.h"

#include <system_error>

#include "backup/backup_files.h"
#include "base/file_path.h"
#include "platform/crypto.h"

namespace orvanta::backup {

FileSource::FileSource(const std::string& path) {
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(PathFromUtf8(path), ec);
  if (!ec) size_ = bytes;
  in_.open(PathFromUtf8(path), std::ios::binary);
  opened_ = static_cast<bool>(in_);
}

std::size_t FileSource::Read(char* buffer, std::size_t size) {
  if (!opened_ || failed_ || size == 0) return 0;
  in_.read(buffer, static_cast<std::streamsize>(size));
  const auto got = static_cast<std::size_t>(in_.gcount());
  if (got == 0 && !in_.eof()) failed_ = true;
  return got;
}

bool WriteSealedBackupFile(const BackupArchive& archive, std::string_view passphrase,
                           const std::string& path, std::string& error) {
  const std::string salt = platform::SecureRandomBytes(kBackupSaltBytes);
  const std::string iv = platform::SecureRandomBytes(kBackupIvBytes);
  BackupSealer sealer(passphrase, salt, iv, archive.TextSizeBound());
  ReplacingFile out;
  if (!out.Open(path, error)) return false;
  std::string sealed = sealer.Front();
  const auto write_error = [&error, &path] {
    error = "Could not write " + path + " (is the disk full?).";
    return false;
  };
  bool written = true;
  const bool packed = archive.WriteText(
      [&](std::string_view piece) {
        sealer.Add(piece, sealed);
        if (sealed.size() < 256 * 1024) return true;
        written = out.Append(sealed);
        sealed.clear();
        return written;
      },
      error);
  if (!written) return write_error();
  if (!packed) return false;
  const std::string mac = sealer.Finish(sealed);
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
