// Thread rules of the window layer. A worker thread may call only what Win32 itself carries to
// a window's own thread and waits for (SetWindowPos, SetWindowText, EnableWindow,
// InvalidateRect); anything else it hands to the UI thread with RunOnUiThread. A UI thread that
// waits for a worker must keep handling sent messages (WaitPumping, PumpUntil), or the worker's
// sends deadlock.
#pragma once
#include <windows.h>

#include <functional>

namespace ui {

// Runs work on the thread that owns hwnd and returns when it has run; on that thread itself it
// runs at once. hwnd must be bound to a ui::Window (every dialog of this layer is). Returns
// false when the window is gone and the work did not run.
bool RunOnUiThread(HWND hwnd, const std::function<void()>& work);

// Waits for a kernel handle (a thread, an event) while handling the messages that other
// threads send to this thread's windows. Posted messages (input, timers) stay queued.
// Returns true when the handle was signalled, false on timeout.
bool WaitPumping(HANDLE handle, DWORD timeoutMs = INFINITE);

// Like WaitPumping for a condition: returns once done() holds, checking it whenever a sent
// message was handled and at least every pollMs.
void PumpUntil(const std::function<bool()>& done, DWORD pollMs = 10);

// The private message behind RunOnUiThread, and its handler in the layer's window procedure.
UINT RunMessage();
bool HandleRunMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

}  // namespace ui
