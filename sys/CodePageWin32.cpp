// The pair conversion through the system's ANSI code page.
#include "sys/CodePage.h"

#include <windows.h>

namespace sys {

bool AnsiPairToUnit(const unsigned char pair[2], uint16_t* unit) {
  WCHAR out = 0;
  int n = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, reinterpret_cast<const char*>(pair), 2,
                              &out, 1);
  if (n != 1) return false;
  *unit = static_cast<uint16_t>(out);
  return true;
}

}  // namespace sys
