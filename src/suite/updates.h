// The update service's pure parts: comparing versions, the downloaded
// file's name and its digest.
#pragma once

#include <string>
#include <string_view>

namespace orvanta {

// `CompareVersions`: 1 when a is the later version, -1 when b is, 0 when the
// first three numeric parts agree. One leading "v" or "V" is dropped; parts
// are split at dots and blanks; a missing or non-numeric part counts as 0.
int CompareVersions(std::string_view a, std::string_view b);

// `FileSha256Hex`: the file's SHA-256 as 64 lower-case hexadecimal digits,
// empty when the file cannot be read.
std::string FileSha256Hex(const std::string& path);

// The downloaded program file's name: slug_version_platform.bin. Characters
// of the version other than letters, digits, ".", "-" and "_" become "_", so
// that a version from the service can never name a path.
std::string UpdateFileName(std::string_view slug, std::string_view version,
                           std::string_view platform_token);

}  // namespace orvanta
