// The system's ANSI code page pair conversion: one two-byte character to one UTF-16 unit.
#pragma once
#include <cstdint>

namespace sys {

// Converts exactly the two bytes at pair with the ANSI code page (GBK natively, CP_ACP on
// Windows). Returns false when they do not make exactly one unit.
bool AnsiPairToUnit(const unsigned char pair[2], uint16_t* unit);

}  // namespace sys
