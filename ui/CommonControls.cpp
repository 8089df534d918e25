/*
 * Fills two import slots from comctl32.dll at run time, so ordinary calls to these functions go
 * through the addresses found here.
 */
#include "ui/CommonControls.h"

#include <commctrl.h>

// Import slots (sys/SystemLibraryWin32.h), filled by LoadCommonControls.
extern "C" {
// The @4 is the stdcall suffix: four bytes of arguments.
decltype(&InitCommonControlsEx) g_initCommonControlsEx __asm__("__imp__InitCommonControlsEx@4");
decltype(&_TrackMouseEvent) g_trackMouseEvent __asm__("__imp___TrackMouseEvent@4");
}

namespace ui {

sys::SystemLibrary LoadCommonControls() {
  sys::SystemLibrary library("comctl32.dll");
  library.Take("InitCommonControlsEx", g_initCommonControlsEx);
  library.Take("_TrackMouseEvent", g_trackMouseEvent);
  return library;
}

}  // namespace ui
