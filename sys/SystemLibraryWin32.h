// Loads the system's own DLLs at run time, from the system folder only. A DLL found by name is
// otherwise looked for in the program's own folder first, and the installer runs elevated from a
// downloads folder that holds whatever else was downloaded. Windows only.
#pragma once
#include <windows.h>

namespace sys {

// The library from the system folder, or null when it is not there. Loaded once per process and
// kept (the handle is never freed).
HMODULE LoadSystemLibrary(const char* name);

// The address of one function of a library loaded above, as the caller's function pointer type;
// null when the library or the function is missing.
template <typename Function>
Function SystemFunction(HMODULE library, const char* name) {
  if (!library) return nullptr;
  // GetProcAddress gives a generic pointer; the detour through void* says the cast is meant.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace sys
