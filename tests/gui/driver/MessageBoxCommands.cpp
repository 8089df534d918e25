// Message boxes of the program under test: standard dialogs (class #32770) whose text is a
// static control and whose buttons carry the IDOK ... IDNO ids.
#include "tests/gui/driver/Commands.h"
#include "tests/gui/driver/Text.h"

namespace guidriver {

namespace {

const unsigned kPollMs = 50;
const unsigned long long kDefaultTimeoutMs = 30000;

struct ButtonName {
  const char* name;
  int id;
};

const ButtonName kButtons[] = {{"ok", IDOK},       {"cancel", IDCANCEL}, {"abort", IDABORT},
                               {"retry", IDRETRY}, {"ignore", IDIGNORE}, {"yes", IDYES},
                               {"no", IDNO}};

// What CollectPart gathers from a box's child windows, in the order they are enumerated.
struct BoxParts {
  std::string text;
  std::string buttons;
};

BOOL CALLBACK CollectPart(HWND hwnd, LPARAM context) {
  BoxParts* parts = reinterpret_cast<BoxParts*>(context);
  std::string className = ClassName(hwnd);
  LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  // The static control type is a number in the low style bits, not a flag, so it is masked out
  // before the comparison. The box's icon is a static control too and must not add to the message
  // text.
  if (lstrcmpiA(className.c_str(), "Static") == 0 && (style & SS_TYPEMASK) != SS_ICON) {
    std::string text = WindowText(hwnd);
    if (!text.empty()) parts->text += parts->text.empty() ? text : "\n" + text;
  } else if (lstrcmpiA(className.c_str(), "Button") == 0) {
    if (!parts->buttons.empty()) parts->buttons += ",";
    // Gives a list such as "1:OK,2:Cancel"; the ids are the ones ParseButton accepts as numbers.
    parts->buttons += std::to_string(GetDlgCtrlID(hwnd)) + ":" + WindowText(hwnd);
  }
  return TRUE;
}

// Waits for a visible dialog-class window with the title (any title when empty).
HWND WaitForBox(const Arguments& args) {
  unsigned long long timeout = args.Number("timeout", kDefaultTimeoutMs);
  DWORD start = GetTickCount();
  for (;;) {
    // The search comes before the clock is checked, so a timeout of 0 still looks once.
    std::vector<HWND> found = FindTopLevel("#32770", args.Option("title"), true);
    if (!found.empty()) return found.front();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 0x20,
    // or 32 ms.
    if (GetTickCount() - start >= timeout) return nullptr;
    Sleep(kPollMs);
  }
}

void PrintBox(HWND box) {
  BoxParts parts;
  EnumChildWindows(box, CollectPart, reinterpret_cast<LPARAM>(&parts));
  DWORD pid = 0;
  GetWindowThreadProcessId(box, &pid);
  PrintLine("hwnd=" + Hex((ULONG_PTR)box) + " title=" + Quote(WindowText(box)) +
            " text=" + Quote(parts.text) + " buttons=" + Quote(parts.buttons) +
            " pid=" + std::to_string(pid));
}

// Names match exactly, in lower case; other text must be a number and is taken as a control id,
// which PressButton then looks up in the dialog.
bool ParseButton(const std::string& text, int* id) {
  for (const ButtonName& button : kButtons) {
    if (text == button.name) {
      *id = button.id;
      return true;
    }
  }
  unsigned long long number = 0;
  if (!ParseNumber(text, &number)) return false;
  *id = (int)number;
  return true;
}

// Clicks a dialog's button the way the dialog sees a click: WM_COMMAND with BN_CLICKED.
bool PressButton(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (!button) {
    PrintError("the dialog has no button " + std::to_string(id));
    return false;
  }
  // Posting returns as soon as the message is queued, so true does not mean that the dialog has
  // handled the click. CommandAnswer therefore waits for the box to close.
  return PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)button) != 0;
}

}  // namespace

// Reports the box and leaves it open, so that a later press can use the printed hwnd.
int CommandMessageBox(const Arguments& args) {
  HWND box = WaitForBox(args);
  if (!box) {
    PrintError("no message box appeared");
    return 1;
  }
  PrintBox(box);
  return 0;
}

int CommandPress(const Arguments& args) {
  HWND dialog = nullptr;
  int id = 0;
  if (args.Positional().size() < 2 || !ParseWindow(args.Positional()[0], &dialog) ||
      !ParseButton(args.Positional()[1], &id)) {
    return 2;
  }
  return PressButton(dialog, id) ? 0 : 1;
}

// The button is parsed before the wait, so a wrong name returns 2 at once instead of after the
// timeout.
int CommandAnswer(const Arguments& args) {
  int id = 0;
  if (args.Positional().empty() || !ParseButton(args.Positional()[0], &id)) return 2;
  HWND box = WaitForBox(args);
  if (!box) {
    PrintError("no message box appeared");
    return 1;
  }
  // Printed before the click, since the texts can no longer be read once the box is destroyed.
  PrintBox(box);
  if (!PressButton(box, id)) return 1;
  unsigned long long timeout = args.Number("timeout", kDefaultTimeoutMs);
  // The wait for closing starts its own clock, so the whole command can take about twice the
  // timeout.
  DWORD start = GetTickCount();
  // A box that is hidden but not yet destroyed counts as closed.
  while (IsWindow(box) && IsWindowVisible(box)) {
    if (GetTickCount() - start >= timeout) {
      PrintError("the message box did not close");
      return 1;
    }
    Sleep(kPollMs);
  }
  return 0;
}

// Takes the title first, then the text. MessageBoxW blocks until the box is answered, so the id of
// the chosen button is printed only then.
int CommandShowMessageBox(const Arguments& args) {
  if (args.Positional().size() < 2) return 2;
  unsigned long long type = args.Number("type", MB_OK);
  int result = MessageBoxW(nullptr, Widen(args.Positional()[1]).c_str(),
                           Widen(args.Positional()[0]).c_str(), (UINT)type);
  PrintLine(std::to_string(result));
  return 0;
}

}  // namespace guidriver
