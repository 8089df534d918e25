// Loads a DLL by name, as any program that takes no care does, and prints which file was
// loaded. A test runs it beside a planted DLL to show that the plant is one the system would
// take: without the installer's care, a program in that folder loads it.
//   dll_probe NAME   exit 0 and the module's path when LoadLibraryA succeeded, 1 otherwise
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  HMODULE module = LoadLibraryA(argv[1]);
  if (!module) return 1;
  char path[MAX_PATH] = {};
  GetModuleFileNameA(module, path, MAX_PATH);
  std::printf("%s\n", path);
  return 0;
}
