// guidriver: a console program that tests run under Wine to find, inspect and drive the
// windows of the program under test, answer its message boxes, stand in for other programs'
// windows, and prepare the registry. Commands are listed in tests/gui/README.md.
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/gui/driver/Commands.h"
#include "tests/gui/driver/Text.h"

using namespace guidriver;

namespace {

// One command: the word that selects it, the function whose result becomes the exit code, and its
// line in the usage text.
struct Command {
  const char* name;
  int (*run)(const Arguments&);
  const char* usage;
};

// Both the dispatch in main and the usage text read this table, so a new entry here is enough to
// make a command callable and listed.
const Command kCommands[] = {
    {"find", CommandFind, "find [--class C] [--title T] [--visible]"},
    {"wait", CommandWait, "wait [--class C] [--title T] [--visible] [--timeout MS]"},
    {"wait-gone", CommandWaitGone, "wait-gone HWND [--timeout MS]"},
    {"info", CommandInfo, "info HWND"},
    {"children", CommandChildren, "children HWND"},
    {"text", CommandText, "text HWND [CONTROL_ID]"},
    {"watch-text", CommandWatchText,
     "watch-text HWND [CONTROL_ID] [--interval MS] [--timeout MS] [--ticks]"},
    {"alpha", CommandAlpha, "alpha HWND"},
    {"post", CommandPost, "post HWND MESSAGE [WPARAM [LPARAM]]"},
    {"send", CommandSend, "send HWND MESSAGE [WPARAM [LPARAM]]"},
    {"move", CommandMove, "move HWND X Y [WIDTH HEIGHT]"},
    {"foreground", CommandForeground, "foreground [HWND]"},
    {"focus", CommandFocus, "focus HWND"},
    {"point", CommandPoint, "point X Y"},
    {"msgbox", CommandMessageBox, "msgbox [--title T] [--timeout MS]"},
    {"press", CommandPress, "press HWND CONTROL_ID"},
    {"answer", CommandAnswer, "answer BUTTON [--title T] [--timeout MS]"},
    {"show-msgbox", CommandShowMessageBox, "show-msgbox TITLE TEXT [--type MB_FLAGS]"},
    {"testwindow", CommandTestWindow,
     "testwindow --log FILE [--title T] [--keep-open] [--hidden] CLASS..."},
    {"reg", CommandRegistry,
     "reg get|set|del|list|exists KEY [NAME [sz|expand|dword|binary|sz-nonul|none VALUE]]"},
};

// Exit code 2 is also what commands return for arguments they cannot use, while 1 stands for a
// failed action or nothing found.
int Usage() {
  std::string text = "usage: guidriver COMMAND ...\n";
  for (const Command& command : kCommands) text += std::string("  ") + command.usage + "\n";
  PrintError(text);
  return 2;
}

}  // namespace

int main() {
  int count = 0;
  // The command line is taken from Windows as UTF-16, since the argv of a plain main has already
  // been converted to the ANSI code page.
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide || count < 2) return Usage();
  std::vector<std::string> words;
  // Word 0 is the program and word 1 the command, so the command's own arguments start at 2.
  for (int i = 2; i < count; ++i) words.push_back(DecodeArgument(wide[i]));
  std::string name = DecodeArgument(wide[1]);
  // The array and its strings are one block; it can go now because the name and the words are
  // copies.
  LocalFree(wide);
  for (const Command& command : kCommands) {
    // Names must match exactly, case included. An unknown name falls through to the usage text.
    if (name == command.name) return command.run(Arguments(words));
  }
  return Usage();
}
