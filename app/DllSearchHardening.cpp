/*
 * Looks up two kernel32 functions at run time and calls whichever exist, so neither becomes an
 * import that could stop the program from loading.
 */
#include "app/DllSearchHardening.h"

#include <windows.h>

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

void RestrictDllSearchToSystem() {
  typedef BOOL(WINAPI * SetDefaultDllDirectoriesFn)(DWORD);
  typedef BOOL(WINAPI * SetDllDirectoryFn)(LPCSTR);
  // kernel32 is already mapped into the process, so there is no load and no reference to release.
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (!kernel) return;
  // The step through void* avoids a compiler warning about unlike function types.
  SetDefaultDllDirectoriesFn setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDefault) setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // SetDllDirectoryA arrived with XP SP1, after the version this program targets.
  SetDllDirectoryFn setDirectory = reinterpret_cast<SetDllDirectoryFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryA")));
  if (setDirectory) setDirectory("");
}
