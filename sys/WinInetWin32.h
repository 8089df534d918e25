// WinInet (the notification request of a finished download item) taken at run time from the
// system folder, never from the program's folder: the program does not import wininet.dll.
// Windows only.
#pragma once
#include "sys/SystemLibraryWin32.h"

namespace sys {

// Loads wininet.dll and fills the addresses that the header's imported functions are called
// through; the outcome names what was missing. Called once, at the first notification
// request, before any WinInet call.
SystemLibrary LoadWinInet();

}  // namespace sys
