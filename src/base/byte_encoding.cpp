/*
 * Converts bytes to and from hexadecimal and base64 text, and compares hex digests. The one-shot
 * base64 functions wrap the streaming Base64Encoder and Base64Decoder, so both paths keep one set
 * of rules. The decoder reads digit values from a 256-entry table built at compile time from the
 * alphabet. The encoder holds up to two bytes between pieces, so the groups never depend on how
 * the input was split.
 */
#include "base/byte_encoding.h"

#include <array>
#include <cstdint>

#include "base/text_util.h"

namespace orvanta {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of a hexadecimal digit of either case, or -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digit values of the base64 alphabet; -1 for every other byte.
constexpr std::array<int, 256> Base64Values() {
  std::array<int, 256> values{};
  // Every byte starts as -1, so anything outside the alphabet, including '=' and white space,
  // reads as no digit.
  for (int& v : values) v = -1;
  for (std::size_t i = 0; i < kBase64Alphabet.size(); ++i)
    values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<int>(i);
  return values;
}
constexpr std::array<int, 256> kBase64Values = Base64Values();

}  // namespace

std::string HexEncode(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // High nibble first: the byte 0xAF gives "a" and then "f".
    text += kHexDigits[b >> 4];
    text += kHexDigits[b & 0x0F];
  }
  return text;
}

bool HexDecode(std::string_view text, std::string& bytes) {
  // An empty text is refused as well, so a successful decode always yields at least one byte.
  if (text.empty() || text.size() % 2 != 0) return false;
  std::string out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = HexValue(text[i]);
    const int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>((high << 4) | low);
  }
  // Assigned only after every pair has passed, which leaves `bytes` as it was on failure.
  bytes = std::move(out);
  return true;
}

std::string Base64EncodeBytes(std::string_view bytes) {
  std::string text;
  // Room for four digits per started group of three: 4 bytes reserve 8.
  text.reserve((bytes.size() + 2) / 3 * 4);
  Base64Encoder encoder;
  encoder.Add(bytes, text);
  encoder.Finish(text);
  return text;
}

bool Base64DecodeText(std::string_view text, std::string& bytes) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  Base64Decoder decoder;
  // Trim only strips the ends, and the decoder skips spaces inside. Finish must pass as well, so a
  // truncated or non-canonical text fails even though Add accepted it.
  if (!decoder.Add(Trim(text), out) || !decoder.Finish()) return false;
  bytes = std::move(out);
  return true;
}

namespace {

// The four digits of three bytes.
void EncodeGroup(const unsigned char* in, char* out) {
  const std::uint32_t group = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
  out[0] = kBase64Alphabet[group >> 18];
  out[1] = kBase64Alphabet[(group >> 12) & 0x3F];
  out[2] = kBase64Alphabet[(group >> 6) & 0x3F];
  out[3] = kBase64Alphabet[group & 0x3F];
}

}  // namespace

void Base64Encoder::Add(std::string_view bytes, std::string& text) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
  // This first completes the group left over from the previous piece. With two bytes held, one new
  // byte makes a group; with one held, the new byte is only held.
  while (held_count_ > 0 && held_count_ < 3 && size > 0) {
    if (held_count_ == 2) {
      const unsigned char group[3] = {held_[0], held_[1], *in};
      char digits[4];
      EncodeGroup(group, digits);
      text.append(digits, 4);
      held_count_ = 0;
    } else {
      held_[held_count_++] = *in;
    }
    ++in;
    --size;
  }
  const std::size_t groups = size / 3;
  const std::size_t at = text.size();
  text.resize(at + groups * 4);
  char* out = text.data() + at;
  // Whole groups are written straight into the resized text.
  for (std::size_t g = 0; g < groups; ++g, in += 3, out += 4) EncodeGroup(in, out);
  size -= groups * 3;
  // At most two bytes are held here: the loop above ends with either nothing held or no input
  // left, and fewer than three bytes remain after the whole groups.
  for (std::size_t i = 0; i < size; ++i) held_[held_count_++] = in[i];
}

void Base64Encoder::Finish(std::string& text) {
  if (held_count_ > 0) {
    const unsigned char group[3] = {held_[0],
                                    held_count_ == 2 ? held_[1] : static_cast<unsigned char>(0), 0};
    char digits[4];
    EncodeGroup(group, digits);
    if (held_count_ == 1) digits[2] = '=';
    digits[3] = '=';
    text.append(digits, 4);
  }
  held_count_ = 0;
}

bool Base64Decoder::Add(std::string_view text, std::string& bytes) {
  if (broken_) return false;
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  const std::size_t at = bytes.size();
  // Room for three bytes per four digits, plus three for the bits carried in from the previous
  // piece. The string is trimmed to the bytes actually written at the end.
  bytes.resize(at + size / 4 * 3 + 3);
  char* out = bytes.data() + at;
  std::size_t i = 0;
  while (i < size) {
    // Whole groups of four digits, the common case, go at once.
    if (bit_count_ == 0 && fill_ == 0 && i + 4 <= size) {
      const int a = kBase64Values[in[i]];
      const int b = kBase64Values[in[i + 1]];
      const int c = kBase64Values[in[i + 2]];
      const int d = kBase64Values[in[i + 3]];
      // Table values are 0 to 63 or -1, so the OR is negative exactly when one of the four is not
      // a digit. Such a group falls back to the digit-by-digit path.
      if ((a | b | c | d) >= 0) {
        const auto group = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
        *out++ = static_cast<char>(group >> 16);
        *out++ = static_cast<char>((group >> 8) & 0xFF);
        *out++ = static_cast<char>(group & 0xFF);
        digits_ += 4;
        i += 4;
        continue;
      }
    }
    const unsigned char c = in[i++];
    if (c == '=') {
      ++fill_;
      continue;
    }
    const int value = kBase64Values[c];
    // Characters outside the alphabet are skipped and not counted.
    if (value < 0) continue;
    if (fill_ > 0) {  // a digit after the fill: two texts run together
      broken_ = true;
      break;
    }
    ++digits_;
    // Six bits per digit collect until a byte can be written. bits_ keeps only the bits not yet
    // written, so a nonzero value at the end means stray bits.
    bits_ = (bits_ << 6) | static_cast<std::uint32_t>(value);
    bit_count_ += 6;
    if (bit_count_ >= 8) {
      bit_count_ -= 8;
      *out++ = static_cast<char>((bits_ >> bit_count_) & 0xFF);
      bits_ &= (1u << bit_count_) - 1;
    }
  }
  bytes.resize(static_cast<std::size_t>(out - bytes.data()));
  return !broken_;
}

bool Base64Decoder::Finish() const {
  // One digit alone cannot hold a byte; the fill, when present, completes a
  // group of four; the bits left over in the last digit are zero.
  if (broken_ || digits_ % 4 == 1) return false;
  // Fill is optional, but when present it is one or two characters that bring the count to a
  // multiple of four: "QQ==" passes and "QQ=" fails.
  if (fill_ > 0 && (fill_ > 2 || (digits_ + fill_) % 4 != 0)) return false;
  // "QQ==" decodes to 'A' with no bits left over, while "QR==" leaves one set bit and is refused.
  // So each byte string has only one accepted text.
  return bits_ == 0;
}

bool SameHexDigest(std::string_view a, std::string_view b) {
  const std::string left = LowerAscii(Trim(a));
  const std::string right = LowerAscii(Trim(b));
  // Lower-casing first makes "AB" and "ab" equal. A text of any other length is refused before the
  // loop.
  if (left.size() != 64 || right.size() != 64) return false;
  unsigned difference = 0;
  for (std::size_t i = 0; i < 64; ++i)
    difference |= static_cast<unsigned char>(left[i]) ^ static_cast<unsigned char>(right[i]);
  return difference == 0;
}

}  // namespace orvanta
