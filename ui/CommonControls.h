// The common controls library (the tooltip control, _TrackMouseEvent), taken at run time from the
// system folder, or from the side-by-side copy that the manifest's activation context names,
// never from the program's folder: the program does not import comctl32.dll.
#pragma once
#include "sys/SystemLibraryWin32.h"

namespace ui {

// Loads comctl32.dll and fills the addresses that the header's imported functions are called
// through; the outcome names what was missing. Call once, on the UI thread (whose activation
// context is the process's own), before any control of the library is made.
sys::SystemLibrary LoadCommonControls();

}  // namespace ui
