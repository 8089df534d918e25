// AnsiToUtf8 on arbitrary bytes: ASCII passes one for one and ends at a NUL, every byte of
// 0x80 or above takes its successor (even the byte just past the input) and becomes three
// bytes of the form 1110xxxx 10xxxxxx 10xxxxxx carrying the code page's unit for the pair.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sys/CodePage.h"
#include "text/TextConversion.h"

namespace {

void Require(bool condition, const char* what, size_t at) {
  if (!condition) {
    fprintf(stderr, "AnsiToUtf8 broke \"%s\" at input byte %zu\n", what, at);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  // The callers pass a terminated string: exactly one readable byte lies past the input, so
  // AddressSanitizer catches a read any further.
  std::vector<char> input(data, data + size);
  input.push_back('\0');
  std::string output = "left over";
  AnsiToUtf8(output, input.data(), static_cast<int>(size));
  // Each step turns 1 byte into 1 or 2 bytes into 3; a lead byte in the last place takes the
  // byte past the input, so the bound is (3n + 3) / 2, not 3 * ceil(n / 2) ("0", B2 D7, B0
  // gives 7 bytes for 4).
  Require(output.size() <= (3 * size + 3) / 2, "at most 3 bytes per 2 input bytes", size);

  size_t i = 0, o = 0;
  while (i < size) {
    unsigned char b = static_cast<unsigned char>(input[i]);
    if (b == 0) break;  // the result ends at the first zero byte
    if (b < 0x80) {
      Require(o < output.size() && output[o] == input[i], "ASCII copied one for one", i);
      i += 1;
      o += 1;
      continue;
    }
    Require(o + 3 <= output.size(), "three bytes for a double-byte character", i);
    unsigned char u0 = output[o], u1 = output[o + 1], u2 = output[o + 2];
    Require((u0 & 0xF0) == 0xE0 && (u1 & 0xC0) == 0x80 && (u2 & 0xC0) == 0x80,
            "three-byte form", i);
    const unsigned char pair[2] = {b, static_cast<unsigned char>(input[i + 1])};
    uint16_t unit = 0;
    if (sys::AnsiPairToUnit(pair, &unit)) {
      uint16_t carried = static_cast<uint16_t>(((u0 & 0x0F) << 12) | ((u1 & 0x3F) << 6) | (u2 & 0x3F));
      Require(carried == unit, "the code page's unit for the pair", i);
    }
    i += 2;
    o += 3;
  }
  Require(o == output.size(), "nothing more than the converted bytes", i);
  return 0;
}
