// Bytes written as text: lower-case hexadecimal and standard base64 (RFC 4648
// alphabet with "=" fill), as the sealed backup archive and its callers use
// them, and a digest comparison whose time does not depend on the contents.
// Byte strings travel as std::string. Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvanta {

// Two lower-case digits per byte, high nibble first.
std::string HexEncode(std::string_view bytes);
// Two digits per byte, either case. Fails (false, bytes untouched) on an
// empty or odd-length text or on any other character.
bool HexDecode(std::string_view text, std::string& bytes);

// Standard base64 with "=" fill and no line breaks.
std::string Base64EncodeBytes(std::string_view bytes);
// The text is trimmed; an empty text is zero bytes. Characters outside the
// alphabet (line breaks, spaces) are skipped. What remains must be one
// canonical encoding: fill only at the end, a length that ends on a whole
// byte, and no stray bits in the last digit, so that every encoding has
// exactly one text and a changed digit never decodes to the same bytes.
// Fails (false, bytes untouched) otherwise.
bool Base64DecodeText(std::string_view text, std::string& bytes);

// Base64EncodeBytes for bytes that arrive in pieces: Add appends the text of
// every whole group of three and holds up to two bytes for the next piece;
// Finish appends the rest with its fill. The text is the same however the
// bytes were split.
class Base64Encoder {
 public:
  void Add(std::string_view bytes, std::string& text);
  void Finish(std::string& text);

 private:
  unsigned char held_[2] = {0, 0};
  std::size_t held_count_ = 0;
};

// Base64DecodeText for text that arrives in pieces, by the same rules (the
// trimming aside: white space is outside the alphabet and skipped anyway).
// Add appends the bytes of the digits so far and answers false once the
// text has broken a rule; Finish answers whether the whole text was one
// canonical encoding.
class Base64Decoder {
 public:
  bool Add(std::string_view text, std::string& bytes);
  bool Finish() const;

 private:
  std::uint32_t bits_ = 0;
  int bit_count_ = 0;
  std::size_t digits_ = 0;
  std::size_t fill_ = 0;
  bool broken_ = false;
};

// Whether a and b, trimmed and lower-cased, are the same 64-digit text. Every
// character pair is looked at whatever the contents, so the time taken tells
// nothing about where a forged digest first differs.
bool SameHexDigest(std::string_view a, std::string_view b);

}  // namespace orvanta
