// What the control tests share: a real dialog on the display to put the controls on, a message
// pump that runs the window layer's pre-translation as the program's own loop does, real mouse
// input through xdotool, pixel reads, screenshots, and a watcher that reads and closes the
// message boxes the controls show.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ui/Dialog.h"

namespace controls_test {

// The host dialog (template IDD_CONTROLS_HOST), modeless and shown, brought to the front.
class HostDialog : public ui::Dialog {
 public:
  HostDialog();
  ~HostDialog() override;
  bool Open();
  bool Bind(int id, ui::Window& control) { return BindControl(id, control); }
  HWND Item(int id) const { return GetDlgItem(m_hWnd, id); }
  int clicks = 0;  // BN_CLICKED seen from any button

 protected:
  bool OnCommand(int id, int code, HWND control) override;
};

// Runs queued messages through the layer's pre-translation, the dialog manager and dispatch.
void PumpPending();
// From now on the pumps hand messages to this dialog's manager (Tab, Enter, Space) after the
// pre-translation, as the program's modal loop does; nullptr: no longer.
void RouteKeysThrough(HWND dialog);
// Pumps until done() holds; false when it still does not hold after limitMs (a guard against
// hanging, far above what any step needs).
bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = 15000);

// Runs a Unix program (xdotool, import) and waits for it while pumping.
bool RunUnixProgram(const std::string& commandLine);
// Real pointer input: xdotool with these arguments ("mousemove 10 20", "mousedown 1").
bool Xdo(const std::string& arguments);
// Moves the real pointer to a point of a window's client area.
bool MovePointerTo(HWND hwnd, int x, int y);

// The colour of a client pixel as painted in the window.
COLORREF WindowPixel(HWND hwnd, int x, int y);
// The client area of a window as painted on screen, rows of 0x00RRGGBB.
std::vector<unsigned> WindowPixels(HWND hwnd);
// Saves the screen area of a window as PNG under the tests' artifacts folder; returns the path.
std::string SaveScreenshot(HWND hwnd, const std::string& name);
// The client area of a window printed (WM_PRINTCLIENT) into a 32-bit surface prefilled with
// `background`, as rows of 0x00RRGGBB.
std::vector<unsigned> PrintClient(HWND hwnd, int width, int height, unsigned background);

// A child window's rectangle in its parent's client coordinates.
RECT RectIn(HWND parent, HWND child);

// The text of tool 1 of tooltip `tip` whose owner window is `owner`.
std::string ToolText(HWND tip, HWND owner);

// Finds the message boxes of this process with the application's title, records caption and
// text, and presses their OK button. Runs on its own thread while the UI thread is inside
// MessageBox.
class MessageBoxWatcher {
 public:
  MessageBoxWatcher();
  ~MessageBoxWatcher();
  // Texts of the boxes closed so far.
  std::vector<std::string> Texts();
  std::vector<std::string> Captions();
  size_t Count();

 private:
  void Run();
  const std::string m_caption;  // the application's title, read once on the UI thread
  std::atomic<bool> m_stop{false};
  CRITICAL_SECTION m_lock;
  std::vector<std::string> m_texts;
  std::vector<std::string> m_captions;
  std::thread m_thread;
};

// A text of a window (GetWindowTextA).
std::string WindowText(HWND hwnd);

}  // namespace controls_test
