#include "sys/SystemLibraryWin32.h"

#include <string>

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace sys {
namespace {

// True when the active activation context maps this DLL name to a side-by-side copy.
bool RedirectedByActivationContext(const char* name) {
  ACTCTX_SECTION_KEYED_DATA data;
  ZeroMemory(&data, sizeof data);
  data.cbSize = sizeof data;
  return FindActCtxSectionStringA(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, name,
                                  &data) != FALSE;
}

}  // namespace

HMODULE LoadSystemLibrary(const char* name) {
  // With the search flag, the loader still applies the activation context's redirection first.
  HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Systems without the search flag refuse it as an invalid parameter; anything else is the
  // answer (a library that is not there stays not there).
  if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;
  // Without the flag: a redirected name is resolved by the activation context before any folder
  // is searched; any other is named by its full path in the system folder, which no search can
  // redirect.
  if (RedirectedByActivationContext(name)) return LoadLibraryA(name);
  char folder[MAX_PATH];
  UINT length = GetSystemDirectoryA(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  std::string path = std::string(folder, length) + "\\" + name;
  return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

FARPROC SystemLibrary::Find(const char* function) {
  if (!Complete()) return nullptr;
  FARPROC address = GetProcAddress(module_, function);
  if (!address) missingFunction_ = function;
  return address;
}

}  // namespace sys
