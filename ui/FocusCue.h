// The keyboard focus cue as Windows dialogs show it: a dotted frame on the control that has the
// focus, shown once the user moves through the window with the keyboard and hidden for a user
// who has only used the mouse (the window's keyboard-cue state, UISF_HIDEFOCUS).
#pragma once
#include <windows.h>

namespace ui {

// Whether hwnd's keyboard-cue state lets the focus frame show.
bool FocusCueShown(HWND hwnd);
// The dotted frame inside rect, inset pixels in from its edges.
void DrawFocusCue(HDC dc, RECT rect, int inset);
// A top-level window starts with the cue hidden; the keys that move the focus show it.
void HideFocusCue(HWND topLevel);
// The window is going: its cue state goes with it.
void ForgetFocusCue(HWND topLevel);
// Called before a message of the window's loop is handled: Tab and the arrow keys show the
// focus cue in the window that gets them, as the system's dialog manager does.
void ShowFocusCueOnKeyboard(HWND topLevel, const MSG& msg);

}  // namespace ui
