/*
 * Runs work on a window's own thread by sending that window a registered message carrying the
 * function's address. HandleRunMessage calls it there and answers 1. The waits dispatch sent
 * messages meanwhile, so a waiting thread still serves such calls.
 */
#include "ui/UiThread.h"

namespace ui {
namespace {

// Handles the messages already sent to this thread; posted ones stay in the queue.
void HandleSentMessages() {
  MSG msg;
  // Sent messages are dispatched inside PeekMessage itself; msg is not used.
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

}  // namespace

UINT RunMessage() {
  static const UINT message = RegisterWindowMessageA("ui.RunOnUiThread");
  return message;
}

bool HandleRunMessage(UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
  if (msg != RunMessage() || !lParam) return false;
  (*reinterpret_cast<const std::function<void()>*>(lParam))();
  *result = 1;
  return true;
}

bool RunOnUiThread(HWND hwnd, const std::function<void()>& work) {
  if (!IsWindow(hwnd)) return false;
  if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) {
    work();
    return true;
  }
  // SendMessage returns after the receiver has answered, so work outlives its use there.
  return SendMessageA(hwnd, RunMessage(), 0, reinterpret_cast<LPARAM>(&work)) == 1;
}

bool WaitPumping(HANDLE handle, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD wait = INFINITE;
    if (timeoutMs != INFINITE) {
      // Unsigned subtraction survives the tick count's wrap: start 0xFFFFFFF0 and now 0x10 give 32
      // ms.
      const DWORD spent = GetTickCount() - start;
      if (spent >= timeoutMs) return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
      wait = timeoutMs - spent;
    }
    const DWORD woken =
        MsgWaitForMultipleObjectsEx(1, &handle, wait, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
    if (woken == WAIT_OBJECT_0) return true;
    if (woken == WAIT_OBJECT_0 + 1) {
      HandleSentMessages();
      continue;
    }
    if (woken == WAIT_TIMEOUT) continue;  // the loop's own check decides
    return false;                         // WAIT_FAILED: a bad handle
  }
}

void PumpUntil(const std::function<bool()>& done, DWORD pollMs) {
  // The condition is asked again after sent messages arrive, or after pollMs without any.
  while (!done()) {
    if (MsgWaitForMultipleObjectsEx(0, nullptr, pollMs, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE) ==
        WAIT_OBJECT_0) {
      HandleSentMessages();
    }
  }
}

}  // namespace ui
