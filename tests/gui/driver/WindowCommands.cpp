// Finding, describing and driving windows of other processes.
#include <cstdio>

#include "tests/gui/driver/Commands.h"
#include "tests/gui/driver/Messages.h"
#include "tests/gui/driver/Text.h"

namespace guidriver {

namespace {

// Pause between two looks in CommandWait and CommandWaitGone, so a change is noticed up to about
// this much late.
const unsigned kPollMs = 50;
const unsigned long long kDefaultTimeoutMs = 30000;

std::string Rect(const RECT& r) {
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%ld,%ld,%ld,%ld", r.left, r.top, r.right, r.bottom);
  return buffer;
}

std::string Pair(long a, long b) {
  char buffer[48];
  snprintf(buffer, sizeof buffer, "%ld,%ld", a, b);
  return buffer;
}

// Carries the filters into CollectMatch and the matches back out, through the LPARAM of
// EnumWindows. An empty class name or title means that filter is off.
struct FindRequest {
  std::wstring className;
  std::wstring title;
  bool visibleOnly;
  std::vector<HWND> found;
};

// Returns TRUE for matches and misses alike, since FALSE would stop the enumeration before the
// remaining windows are seen.
BOOL CALLBACK CollectMatch(HWND hwnd, LPARAM context) {
  FindRequest* request = reinterpret_cast<FindRequest*>(context);
  // A window being destroyed keeps its handle for a moment but has lost its styles.
  if (GetWindowLongW(hwnd, GWL_STYLE) == 0) return TRUE;
  if (request->visibleOnly && !IsWindowVisible(hwnd)) return TRUE;
  if (!request->className.empty()) {
    wchar_t name[256] = L"";
    GetClassNameW(hwnd, name, 256);
    // Class names compare without regard to case, as Windows treats them; the title below must
    // match exactly.
    if (lstrcmpiW(name, request->className.c_str()) != 0) return TRUE;
  }
  // Checked last because reading a title sends a message to the other program and can take two
  // seconds if that program does not answer.
  if (!request->title.empty() && Widen(WindowText(hwnd)) != request->title) return TRUE;
  request->found.push_back(hwnd);
  return TRUE;
}

// Collects handles only; the caller describes them once the enumeration is over.
BOOL CALLBACK CollectChild(HWND hwnd, LPARAM context) {
  reinterpret_cast<std::vector<HWND>*>(context)->push_back(hwnd);
  return TRUE;
}

// The first positional argument as a window handle that still exists.
bool WindowArgument(const Arguments& args, size_t index, HWND* hwnd) {
  if (args.Positional().size() <= index || !ParseWindow(args.Positional()[index], hwnd)) {
    PrintError("expected a window handle");
    return false;
  }
  // Any number parses as a handle, so one left over from a closed window is caught here.
  if (!IsWindow(*hwnd)) {
    PrintError("no such window: " + args.Positional()[index]);
    return false;
  }
  return true;
}

// False for a missing argument as well as for one that is not a number, with no message printed.
// Callers decide whether that is an error or means the argument was left out.
bool NumberArgument(const Arguments& args, size_t index, unsigned long long* value) {
  return args.Positional().size() > index && ParseNumber(args.Positional()[index], value);
}

// Reads MESSAGE [WPARAM [LPARAM]] after the window handle.
bool MessageArguments(const Arguments& args, UINT* message, WPARAM* wParam, LPARAM* lParam) {
  if (args.Positional().size() < 2 || !ParseMessage(args.Positional()[1], message)) {
    PrintError("expected a message name or number");
    return false;
  }
  unsigned long long w = 0, l = 0;
  // The size is tested first to tell the two cases apart: a missing WPARAM stays 0, while one that
  // is not a number fails the command. LPARAM follows the same rule.
  if (args.Positional().size() > 2 && !NumberArgument(args, 2, &w)) return false;
  if (args.Positional().size() > 3 && !NumberArgument(args, 3, &l)) return false;
  *wParam = (WPARAM)w;
  *lParam = (LPARAM)l;
  return true;
}

}  // namespace

// Checks only that the text is a number, not that the window exists. CommandWaitGone depends on
// this, since its window may already be gone.
bool ParseWindow(const std::string& text, HWND* hwnd) {
  unsigned long long value = 0;
  if (!ParseNumber(text, &value)) return false;
  *hwnd = (HWND)(ULONG_PTR)value;
  return true;
}

std::string WindowText(HWND hwnd) {
  wchar_t buffer[4096] = L"";
  DWORD_PTR length = 0;
  // WM_GETTEXT is sent directly because GetWindowText does not fetch the text of a control in
  // another process. The size includes the terminator, so at most 4095 characters come back. The
  // timeout keeps a stuck program from blocking the driver.
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, 4096, (LPARAM)buffer, SMTO_ABORTIFHUNG, 2000,
                           &length)) {
    // A hung window: the text the window manager keeps for it.
    InternalGetWindowText(hwnd, buffer, 4096);
  }
  return Narrow(buffer);
}

std::string ClassName(HWND hwnd) {
  wchar_t name[256] = L"";
  GetClassNameW(hwnd, name, 256);
  return Narrow(name);
}

// Builds one line of key=value fields. Class and text go through Quote, so a line break inside a
// title cannot split the line.
std::string DescribeWindow(HWND hwnd) {
  HWND parent = GetAncestor(hwnd, GA_PARENT);
  // The style decides, not the parent handle: for a top-level window GA_PARENT gives the desktop
  // window. Such windows are printed with parent 0 and id 0.
  bool child = (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) != 0;
  RECT window = {}, client = {};
  GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &client);
  POINT pos = {window.left, window.top};
  // A child's position is given relative to its parent's client area, a top-level window's in
  // screen coordinates. A child at screen 110,220 in a parent whose client area starts at 100,200
  // prints pos=10,20, while rect stays in screen coordinates.
  if (child) ScreenToClient(parent, &pos);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  std::string line = "hwnd=" + Hex((ULONG_PTR)hwnd);
  line += " parent=" + Hex(child ? (ULONG_PTR)parent : 0);
  line += " id=" + std::to_string(child ? GetDlgCtrlID(hwnd) : 0);
  line += " class=" + Quote(ClassName(hwnd));
  line += " text=" + Quote(WindowText(hwnd));
  line += " rect=" + Rect(window);
  line += " pos=" + Pair(pos.x, pos.y);
  line += " size=" + Pair(window.right - window.left, window.bottom - window.top);
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  line += " client=" + Pair(client.right, client.bottom);
  // The cast to DWORD prevents sign extension: a style with only WS_POPUP set prints as 0x80000000
  // and not as 0xFFFFFFFF80000000.
  line += " style=" + Hex((DWORD)GetWindowLongW(hwnd, GWL_STYLE));
  line += " exstyle=" + Hex((DWORD)GetWindowLongW(hwnd, GWL_EXSTYLE));
  line += std::string(" visible=") + (IsWindowVisible(hwnd) ? "1" : "0");
  line += std::string(" enabled=") + (IsWindowEnabled(hwnd) ? "1" : "0");
  line += " pid=" + std::to_string(pid);
  return line;
}

std::vector<HWND> FindTopLevel(const std::string& className, const std::string& title,
                               bool visibleOnly) {
  FindRequest request{Widen(className), Widen(title), visibleOnly, {}};
  // EnumWindows returns only after the last callback, so the request can live on the stack.
  EnumWindows(CollectMatch, reinterpret_cast<LPARAM>(&request));
  return request.found;
}

int CommandFind(const Arguments& args) {
  std::vector<HWND> found =
      FindTopLevel(args.Option("class"), args.Option("title"), args.HasOption("visible"));
  for (HWND hwnd : found) PrintLine(DescribeWindow(hwnd));
  // Finding nothing is reported through the exit code alone; no error text is printed.
  return found.empty() ? 1 : 0;
}

int CommandWait(const Arguments& args) {
  unsigned long long timeout = args.Number("timeout", kDefaultTimeoutMs);
  DWORD start = GetTickCount();
  for (;;) {
    // The search comes before the clock is checked, so even --timeout 0 looks once.
    std::vector<HWND> found =
        FindTopLevel(args.Option("class"), args.Option("title"), args.HasOption("visible"));
    if (!found.empty()) {
      PrintLine(DescribeWindow(found.front()));
      return 0;
    }
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32 ms.
    if (GetTickCount() - start >= timeout) break;
    Sleep(kPollMs);
  }
  PrintError("no window appeared");
  return 1;
}

int CommandWaitGone(const Arguments& args) {
  HWND hwnd = nullptr;
  // WindowArgument would refuse a window that no longer exists, but here that is the success being
  // waited for.
  if (args.Positional().empty() || !ParseWindow(args.Positional()[0], &hwnd)) return 2;
  unsigned long long timeout = args.Number("timeout", kDefaultTimeoutMs);
  DWORD start = GetTickCount();
  while (IsWindow(hwnd)) {
    if (GetTickCount() - start >= timeout) {
      PrintError("window still there");
      return 1;
    }
    Sleep(kPollMs);
  }
  return 0;
}

int CommandInfo(const Arguments& args) {
  HWND hwnd = nullptr;
  if (!WindowArgument(args, 0, &hwnd)) return 1;
  PrintLine(DescribeWindow(hwnd));
  return 0;
}

int CommandChildren(const Arguments& args) {
  HWND hwnd = nullptr;
  if (!WindowArgument(args, 0, &hwnd)) return 1;
  std::vector<HWND> children;
  // EnumChildWindows also descends into children of children, so the list covers the whole tree
  // below the window.
  EnumChildWindows(hwnd, CollectChild, reinterpret_cast<LPARAM>(&children));
  for (HWND child : children) PrintLine(DescribeWindow(child));
  return 0;
}

int CommandText(const Arguments& args) {
  HWND hwnd = nullptr;
  if (!WindowArgument(args, 0, &hwnd)) return 1;
  unsigned long long id = 0;
  if (NumberArgument(args, 1, &id)) {
    // With a control id, the handle is replaced by that of the direct child with this id, and its
    // text is printed instead.
    hwnd = GetDlgItem(hwnd, (int)id);
    if (!hwnd) {
      PrintError("no control " + std::to_string(id));
      return 1;
    }
  }
  PrintLine(WindowText(hwnd));
  return 0;
}

// Prints "MS TEXT" each time the text of a window (or its control) changes, MS counted from
// the start of the watch (with --ticks: the system's tick count, to set beside the ticks other
// programs record), polling every --interval ms (10 unless told), until the window is gone or
// --timeout ms have passed. One process watching sees every text that stood for longer
// than the interval; separate `text` calls, a Wine process each, can miss a short one.
int CommandWatchText(const Arguments& args) {
  HWND window = nullptr;
  if (!WindowArgument(args, 0, &window)) return 1;
  unsigned long long id = 0;
  const bool control = NumberArgument(args, 1, &id);
  const unsigned long long interval = args.Number("interval", 10);
  const unsigned long long timeout = args.Number("timeout", 600000);
  const DWORD start = GetTickCount();
  // Only the printed number uses the origin; the timeout is measured from start. With a start of
  // 5000, a change at tick 5120 prints 120, or 5120 with --ticks.
  const DWORD origin = args.HasOption("ticks") ? 0 : start;
  // Needed because last starts out empty: without it, a window whose first text is empty would get
  // no line.
  bool first = true;
  std::string last;
  while (IsWindow(window) && GetTickCount() - start < timeout) {
    // Looked up anew in each round, so a control that is destroyed and created again under the
    // same id is still followed. When it is missing, the watch ends.
    HWND watched = control ? GetDlgItem(window, (int)id) : window;
    if (!watched) break;
    std::string text = WindowText(watched);
    // A window in the middle of its destruction answers with an empty text that nobody saw:
    // an empty text counts only when the window is still there a moment later and still has it.
    if (text.empty() && !last.empty()) {
      Sleep(50);
      if (!IsWindow(watched) || !IsWindow(window)) break;
      text = WindowText(watched);
    }
    if (first || text != last) {
      PrintLine(std::to_string(GetTickCount() - origin) + " " + text);
      last = text;
      first = false;
    }
    Sleep((DWORD)interval);
  }
  return 0;
}

int CommandAlpha(const Arguments& args) {
  HWND hwnd = nullptr;
  if (!WindowArgument(args, 0, &hwnd)) return 1;
  COLORREF key = 0;
  BYTE alpha = 0;
  DWORD flags = 0;
  // Reading the attributes works only after the window's program has set them with
  // SetLayeredWindowAttributes, so the style bit alone is not enough.
  if (!(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) ||
      !GetLayeredWindowAttributes(hwnd, &key, &alpha, &flags)) {
    PrintError("no layered attributes (not layered, or drawn by UpdateLayeredWindow)");
    return 1;
  }
  PrintLine("alpha=" + std::to_string(alpha) + " flags=" + Hex(flags) + " colorkey=" + Hex(key));
  return 0;
}

// Succeeds once the message is in the queue, which does not tell whether the window has handled
// it. Exit code 1 means a bad window or a failed post, 2 a bad message argument.
int CommandPost(const Arguments& args) {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  if (!WindowArgument(args, 0, &hwnd)) return 1;
  if (!MessageArguments(args, &message, &wParam, &lParam)) return 2;
  return PostMessageW(hwnd, message, wParam, lParam) ? 0 : 1;
}

// Unlike CommandPost, waits up to ten seconds for the window to handle the message, and prints its
// answer as a signed number.
int CommandSend(const Arguments& args) {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  if (!WindowArgument(args, 0, &hwnd)) return 1;
  if (!MessageArguments(args, &message, &wParam, &lParam)) return 2;
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_ABORTIFHUNG, 10000, &result)) {
    PrintError("the window did not answer");
    return 1;
  }
  PrintLine(std::to_string((long long)(LONG_PTR)result));
  return 0;
}

int CommandMove(const Arguments& args) {
  HWND hwnd = nullptr;
  if (!WindowArgument(args, 0, &hwnd)) return 1;
  unsigned long long x = 0, y = 0, width = 0, height = 0;
  if (!NumberArgument(args, 1, &x) || !NumberArgument(args, 2, &y)) return 2;
  // SWP_NOZORDER makes SetWindowPos ignore the null insert-after handle, so the window keeps its
  // place in the stacking order.
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  // The size changes only when both width and height are given; otherwise the zeros are ignored.
  // Position counts as in the pos= field: for a child, from its parent's client area.
  if (!NumberArgument(args, 3, &width) || !NumberArgument(args, 4, &height)) flags |= SWP_NOSIZE;
  return SetWindowPos(hwnd, nullptr, (int)x, (int)y, (int)width, (int)height, flags) ? 0 : 1;
}

// With a window: makes it the foreground window. Without: the foreground window's line (none:
// exit code 1).
int CommandForeground(const Arguments& args) {
  if (args.Positional().empty()) {
    HWND front = GetForegroundWindow();
    if (!front) return 1;
    PrintLine(DescribeWindow(front));
    return 0;
  }
  HWND hwnd = nullptr;
  if (!WindowArgument(args, 0, &hwnd)) return 1;
  // Windows can refuse to change the foreground window, which gives exit code 1.
  return SetForegroundWindow(hwnd) ? 0 : 1;
}

// The window that has the keyboard focus in the thread owning HWND (none: exit code 1).
int CommandFocus(const Arguments& args) {
  HWND hwnd = nullptr;
  if (!WindowArgument(args, 0, &hwnd)) return 1;
  GUITHREADINFO info = {};
  // The size must be filled in before the call, or GetGUIThreadInfo fails.
  info.cbSize = sizeof info;
  // GetFocus knows only the calling thread's own windows, so the focus is read from the thread
  // that owns the given window.
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &info) || !info.hwndFocus) {
    PrintError("no window has the focus");
    return 1;
  }
  PrintLine(DescribeWindow(info.hwndFocus));
  return 0;
}

int CommandPoint(const Arguments& args) {
  unsigned long long x = 0, y = 0;
  if (!NumberArgument(args, 0, &x) || !NumberArgument(args, 1, &y)) return 2;
  POINT point = {(LONG)x, (LONG)y};
  // Takes screen coordinates and passes over hidden windows. The result may be a control and not
  // its top-level window.
  HWND hwnd = WindowFromPoint(point);
  if (!hwnd) return 1;
  PrintLine(DescribeWindow(hwnd));
  return 0;
}

}  // namespace guidriver
