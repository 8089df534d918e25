// The process-wide table of windows whose procedure a skinned dialog has replaced: for each,
// the procedure it had before and the dialog whose picture it belongs to. Used only on the UI
// thread; a window's record goes with the window's last message (WM_NCDESTROY).
#pragma once
#include <windows.h>

#include <cstdint>
#include <map>

class CSkinDialog;

struct SubclassEntry {
  WNDPROC pfnOldProc;   // the window's procedure before the skin replaced it
  CSkinDialog* pOwner;  // the dialog that recomposes when this window paints
};

// Window handles ordered as unsigned 32-bit values.
struct HwndOrder {
  bool operator()(HWND a, HWND b) const {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a)) <
           static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b));
  }
};

using SubclassTable = std::map<HWND, SubclassEntry, HwndOrder>;

extern SubclassTable g_subclassTable;
