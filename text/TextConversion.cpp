// Local text to UTF-8 by the fixed double-byte rule: a byte below 0x80 is copied, a byte of
// 0x80 or above and the byte after it make one character, written as three bytes.
#include "text/TextConversion.h"

#include <vector>

#include "sys/CodePage.h"

namespace {

// What a pair that is no single character of the code page becomes.
const uint16_t kReplacementUnit = 0xFFFD;

}  // namespace

void AnsiToUtf8(std::string& output, const char* input, int length) {
  if (length <= 0) {
    output.clear();
    return;
  }
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(input);
  // Three bytes per input byte and the terminating zero; zero-filled, so the result can be
  // taken up to the first zero byte.
  std::vector<char> buffer(3 * static_cast<size_t>(length) + 1, '\0');
  int i = 0;
  size_t o = 0;
  while (i < length) {
    unsigned char b = bytes[i];
    if (b < 0x80) {
      buffer[o++] = static_cast<char>(b);
      i += 1;
      continue;
    }
    // The second byte is taken even when it is the byte just after the input (the callers
    // pass terminated strings, so it is readable).
    uint16_t unit = 0;
    if (!sys::AnsiPairToUnit(bytes + i, &unit)) unit = kReplacementUnit;
    buffer[o++] = static_cast<char>(0xE0 | (unit >> 12));
    buffer[o++] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    buffer[o++] = static_cast<char>(0x80 | (unit & 0x3F));
    i += 2;
  }
  output.assign(buffer.data());
}
