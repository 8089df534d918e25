// WinHTTP (the user's proxy settings and their automatic configuration) taken at run time from
// the system folder, never from the program's folder: the program does not import
// winhttp.dll. Windows only.
#pragma once
#include "sys/SystemLibraryWin32.h"

namespace sys {

// Loads winhttp.dll once per process and looks up the functions the proxy settings need; true
// when all are there. A system without them has no proxy settings for the program: its
// connections go direct. The proxy functions (sys/Proxy.h) load it themselves when start-up
// has not.
bool LoadWinHttp();

}  // namespace sys
