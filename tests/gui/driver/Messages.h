// Window message names for the driver's command line and the test window's log.
#pragma once
#include <windows.h>
#include <string>

namespace guidriver {

// WM_CLOSE, WM_SHOWWINDOW, ... or a number; false when neither.
bool ParseMessage(const std::string& text, UINT* message);
// "WM_CLOSE" for a known message, otherwise its number in 0x-hex.
std::string MessageName(UINT message);

}  // namespace guidriver
