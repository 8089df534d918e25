// The ANSI code page natively is GBK, through iconv, so the same text vectors hold in both builds.
#include "sys/CodePage.h"

#include <iconv.h>

namespace sys {

bool AnsiPairToUnit(const unsigned char pair[2], uint16_t* unit) {
  // iconv descriptors are not safe to share between threads: one per call.
  iconv_t cd = iconv_open("UTF-16LE", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char in[2] = {static_cast<char>(pair[0]), static_cast<char>(pair[1])};
  unsigned char out[4] = {0, 0, 0, 0};
  char* inPtr = in;
  char* outPtr = reinterpret_cast<char*>(out);
  size_t inLeft = 2, outLeft = sizeof out;
  size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  // Exactly one UTF-16 unit from exactly the two bytes.
  if (r == static_cast<size_t>(-1) || inLeft != 0 || sizeof out - outLeft != 2) return false;
  *unit = static_cast<uint16_t>(out[0] | (out[1] << 8));
  return true;
}

}  // namespace sys
