// The program's entry and its process-wide static objects. They are defined here, in one
// file, so that they are built in this order and destroyed in the reverse order at exit:
// the application object, (the skinned dialog's subclass table, which its own folder keeps,)
// the socket library, GDI+. InitInstance does all the work and always returns FALSE, so there
// is no message loop: the process ends when InitInstance returns.
#include <windows.h>

#include "app/CInstallerApp.h"
#include "app/DllSearchHardening.h"
#include "app/LibraryGuards.h"

namespace {

// Built before every other static object (the lowest priority number runs first), because
// starting the socket library and GDI+ may already load DLLs.
struct DllSearchRestriction {
  DllSearchRestriction() { RestrictDllSearchToSystem(); }
};
DllSearchRestriction g_dllSearchRestriction __attribute__((init_priority(101)));

}  // namespace

CInstallerApp theApp;
SocketLibraryGuard g_socketLibrary;
GdiplusToken g_gdiplusToken;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  theApp.InitInstance();
  return 0;
}
