// Loads a DLL by name, optionally after keeping DLL loading to the system folder exactly as
// dedovizo.exe does before anything else, and tells which file was loaded. A test runs it
// beside a planted DLL: unrestricted, the plant is taken from the program's folder; restricted,
// the system's copy is.
//   dll_probe [--restricted] NAME   exit 0 and the module's path when LoadLibraryA succeeded
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "app/DllSearchHardening.h"

int main(int argc, char** argv) {
  int next = 1;
  if (next < argc && std::strcmp(argv[next], "--restricted") == 0) {
    RestrictDllSearchToSystem();
    ++next;
  }
  if (next >= argc) return 2;
  HMODULE module = LoadLibraryA(argv[next]);
  if (!module) return 1;
  char path[MAX_PATH] = {};
  GetModuleFileNameA(module, path, MAX_PATH);
  std::printf("%s\n", path);
  return 0;
}
