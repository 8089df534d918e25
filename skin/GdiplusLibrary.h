// GDI+ taken at run time from the system folder, never from the program's folder: the program
// does not import gdiplus.dll. The flat functions that the program calls (Gdiplus::DllExports,
// and GdiplusStartup / GdiplusShutdown) are defined in GdiplusLibrary.cpp as forwarders to the
// table that LoadGdiplus fills. A flat function missing from that table fails the link, so a new
// call is added there first.
#pragma once
#include "sys/SystemLibraryWin32.h"

// Loads gdiplus.dll and fills the table; the outcome names what was missing. Call once, before
// any GDI+ call (the application does it at start-up, before GdiplusStartup).
sys::SystemLibrary LoadGdiplus();

// True once LoadGdiplus has found the library and every function of the table.
bool GdiplusLoaded();
