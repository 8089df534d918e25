/*
 * Calls declared in wininet.h go through the slots defined here under the import symbols' own
 * names, so they reach the functions LoadWinInet looked up at run time.
 */
#include "sys/WinInetWin32.h"

#include <wininet.h>

// Import slots (sys/SystemLibraryWin32.h), filled by LoadWinInet.
extern "C" {
// The suffix counts stdcall argument bytes: five of 4 give @20. Until filled, a slot is null.
decltype(&InternetOpenA) g_internetOpen __asm__("__imp__InternetOpenA@20");
decltype(&InternetOpenUrlA) g_internetOpenUrl __asm__("__imp__InternetOpenUrlA@24");
decltype(&HttpQueryInfoA) g_httpQueryInfo __asm__("__imp__HttpQueryInfoA@20");
decltype(&InternetCloseHandle) g_internetCloseHandle __asm__("__imp__InternetCloseHandle@4");
}

namespace sys {

SystemLibrary LoadWinInet() {
  SystemLibrary library("wininet.dll");
  library.Take("InternetOpenA", g_internetOpen);
  library.Take("InternetOpenUrlA", g_internetOpenUrl);
  library.Take("HttpQueryInfoA", g_httpQueryInfo);
  library.Take("InternetCloseHandle", g_internetCloseHandle);
  return library;
}

}  // namespace sys
