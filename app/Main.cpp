// The program's entry and its process-wide static objects, built in this order and destroyed
// in the reverse order at exit: the DLL search restriction and the system libraries loaded from
// the system folder, the application object, the socket library guard
// (download/http/HttpClient.cpp), GDI+. Init priorities fix that order across files (a lower number
// is built first): 101, 200, 400, 500.
// InitInstance does all the work and always returns FALSE, so there is no message loop: the
// process ends when InitInstance returns.
#include <windows.h>

#include "app/CInstallerApp.h"
#include "app/DllSearchHardening.h"
#include "app/GdiplusToken.h"
#include "app/SystemLibraries.h"

namespace {

// Built before every other static object, because starting the socket library and GDI+ may
// already load DLLs, and GDI+ itself is one of the libraries loaded here.
struct SystemFolderLibraries {
  SystemFolderLibraries() {
    RestrictDllSearchToSystem();
    complete = LoadSystemLibraries();
  }
  bool complete;
};
SystemFolderLibraries g_systemLibraries __attribute__((init_priority(101)));

}  // namespace

CInstallerApp theApp __attribute__((init_priority(200)));
GdiplusToken g_gdiplusToken __attribute__((init_priority(500)));

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (!g_systemLibraries.complete) {
    // Before any window: the user learns what is missing, and the process ends cleanly.
    ReportMissingSystemLibrary();
    return 1;
  }
  theApp.InitInstance();
  return 0;
}
