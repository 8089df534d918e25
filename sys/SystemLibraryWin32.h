// Loads the system's own DLLs at run time, from the system folder only. A DLL found by name is
// otherwise looked for in the program's own folder first, and the installer runs elevated from a
// downloads folder that holds whatever else was downloaded. Windows only.
#pragma once
#include <windows.h>

namespace sys {

// The library from the system folder, or null when it is not there. Loaded once per process and
// kept (the handle is never freed). A library that the process's activation context redirects
// (the common controls of version 6, when the manifest asks for them) comes from where the
// context says, never from the program's folder.
HMODULE LoadSystemLibrary(const char* name);

// The address of one function of a library loaded above, as the caller's function pointer type;
// null when the library or the function is missing.
template <typename Function>
Function SystemFunction(HMODULE library, const char* name) {
  if (!library) return nullptr;
  // GetProcAddress gives a generic pointer; the detour through void* says the cast is meant.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// One library and the table of its functions that the program calls, filled at start-up so that
// anything missing is known before any window opens:
//   sys::SystemLibrary library("gdiplus.dll");
//   library.Take("GdiplusStartup", g_startup);  // once per function of the table
//   if (!library.Complete()) ... library.Name(), library.MissingFunction()
class SystemLibrary {
 public:
  explicit SystemLibrary(const char* name) : name_(name), module_(LoadSystemLibrary(name)) {}

  // Fills slot with the named function. After the first missing one, the rest are not looked
  // up: that one is what the user is told about.
  template <typename Function>
  void Take(const char* function, Function& slot) {
    // GetProcAddress gives a generic pointer; the detour through void* says the cast is meant.
    slot = reinterpret_cast<Function>(reinterpret_cast<void*>(Find(function)));
  }

  // The library was found and had every function asked for so far.
  bool Complete() const { return module_ != nullptr && missingFunction_ == nullptr; }
  const char* Name() const { return name_; }
  // The first function that was not found; null when none was missing, or the whole library.
  const char* MissingFunction() const { return missingFunction_; }

 private:
  // The function's address; null, remembering its name, when it is missing, and null without
  // a look once something is missing.
  FARPROC Find(const char* function);

  const char* name_;
  HMODULE module_;
  const char* missingFunction_ = nullptr;
};

// Import slots. A header that declares a library's functions as imported (commctrl.h,
// wininet.h) makes every call read the function's address from a pointer named
// __imp__NAME@ARGUMENT-BYTES, which an import library would provide and the system's loader fill
// at process start. Without the import library, the program defines those pointers itself and
// fills them with Take:
//   decltype(&InternetOpenA) g_internetOpen __asm__("__imp__InternetOpenA@20");
// A wrong name or byte count leaves the call unresolved and fails the link.

}  // namespace sys
