/*
 * Translates window messages between names and numbers by scanning one table in both directions. A
 * message without a row is still usable as a number: ParseMessage reads it with ParseNumber and
 * MessageName writes it with Hex.
 */
#include "tests/gui/driver/Messages.h"

#include "tests/gui/driver/Text.h"

namespace guidriver {

namespace {

struct NamedMessage {
  const char* name;
  UINT message;
};

// One new row makes a message known to both functions. If two rows shared a number, MessageName
// would give the name of the first.
const NamedMessage kMessages[] = {
    {"WM_NULL", WM_NULL},           {"WM_CREATE", WM_CREATE},
    {"WM_DESTROY", WM_DESTROY},     {"WM_MOVE", WM_MOVE},
    {"WM_SIZE", WM_SIZE},           {"WM_ACTIVATE", WM_ACTIVATE},
    {"WM_SETFOCUS", WM_SETFOCUS},   {"WM_KILLFOCUS", WM_KILLFOCUS},
    {"WM_ENABLE", WM_ENABLE},       {"WM_SETTEXT", WM_SETTEXT},
    {"WM_PAINT", WM_PAINT},         {"WM_CLOSE", WM_CLOSE},
    {"WM_QUIT", WM_QUIT},           {"WM_ERASEBKGND", WM_ERASEBKGND},
    {"WM_SHOWWINDOW", WM_SHOWWINDOW}, {"WM_ACTIVATEAPP", WM_ACTIVATEAPP},
    {"WM_KEYDOWN", WM_KEYDOWN},     {"WM_KEYUP", WM_KEYUP},
    {"WM_CHAR", WM_CHAR},           {"WM_SYSKEYDOWN", WM_SYSKEYDOWN},
    {"WM_COMMAND", WM_COMMAND},     {"WM_SYSCOMMAND", WM_SYSCOMMAND},
    {"WM_TIMER", WM_TIMER},         {"WM_MOUSEMOVE", WM_MOUSEMOVE},
    {"WM_LBUTTONDOWN", WM_LBUTTONDOWN}, {"WM_LBUTTONUP", WM_LBUTTONUP},
    {"WM_LBUTTONDBLCLK", WM_LBUTTONDBLCLK}, {"WM_RBUTTONDOWN", WM_RBUTTONDOWN},
    {"WM_RBUTTONUP", WM_RBUTTONUP}, {"WM_MOUSELEAVE", WM_MOUSELEAVE},
    {"WM_NCHITTEST", WM_NCHITTEST}, {"WM_WINDOWPOSCHANGED", WM_WINDOWPOSCHANGED},
    {"WM_USER", WM_USER},           {"WM_APP", WM_APP},
};

}  // namespace

// Names must match exactly, including case, and are tried before numbers. When neither fits, the
// caller's message is left as it was.
bool ParseMessage(const std::string& text, UINT* message) {
  for (const NamedMessage& named : kMessages) {
    if (text == named.name) {
      *message = named.message;
      return true;
    }
  }
  unsigned long long number = 0;
  if (!ParseNumber(text, &number)) return false;
  *message = (UINT)number;
  return true;
}

// Only exact numbers have names: WM_USER is found, but WM_USER + 1 is printed as the number 0x401.
std::string MessageName(UINT message) {
  for (const NamedMessage& named : kMessages) {
    if (named.message == message) return named.name;
  }
  return Hex(message);
}

}  // namespace guidriver
