/*
 * Walks UTF-8 text character by character to measure it in UTF-16 units, cut it to a number of
 * units, or rewrite it for a request path. The three walks share Decode and step by the byte count
 * it reports, which is at least 1, so malformed text cannot stall them.
 */
#include "text/Utf8.h"

#include <cstdint>

namespace {

const uint32_t kReplacement = 0xFFFD;

// The character that starts at text[i], and the bytes it takes; a malformed sequence (a stray
// continuation byte, a cut or overlong sequence, a surrogate) is U+FFFD of one byte.
uint32_t Decode(const std::string& text, size_t i, size_t* bytes) {
  const unsigned char b = static_cast<unsigned char>(text[i]);
  *bytes = 1;
  if (b < 0x80) return b;
  size_t length;
  uint32_t cp, least;
  if ((b & 0xE0) == 0xC0) { length = 2; cp = b & 0x1F; least = 0x80; }
  else if ((b & 0xF0) == 0xE0) { length = 3; cp = b & 0x0F; least = 0x800; }
  else if ((b & 0xF8) == 0xF0) { length = 4; cp = b & 0x07; least = 0x10000; }
  else return kReplacement;
  // Checked before the loop reads ahead, so a sequence cut off by the end of the text is never
  // read past it.
  if (i + length > text.size()) return kReplacement;
  for (size_t k = 1; k < length; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (c & 0x3F);
  }
  // The bytes E0 82 B7 give cp 0xB7, below least 0x800, so the overlong form is refused.
  // RequestPathBytes writes that very form, so its output must not be passed through it again.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  *bytes = length;
  return cp;
}

}  // namespace

size_t Utf16Length(const std::string& utf8) {
  size_t units = 0;
  for (size_t i = 0, n = 0; i < utf8.size(); i += n) units += Decode(utf8, i, &n) >= 0x10000 ? 2 : 1;
  return units;
}

std::string Utf16Prefix(const std::string& utf8, size_t units) {
  size_t i = 0, n = 0, taken = 0;
  for (; i < utf8.size(); i += n) {
    const size_t cost = Decode(utf8, i, &n) >= 0x10000 ? 2 : 1;
    // A character above U+FFFF costs two units and is never split: with one unit left, the prefix
    // ends before it.
    if (taken + cost > units) break;
    taken += cost;
  }
  return utf8.substr(0, i);
}

std::string RequestPathBytes(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size() + utf8.size() / 2);
  for (size_t i = 0, n = 0; i < utf8.size(); i += n) {
    const uint32_t cp = Decode(utf8, i, &n);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out.append(utf8, i, n);  // already its four UTF-8 bytes
    }
  }
  return out;
}
