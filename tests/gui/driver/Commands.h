// The driver's subcommands. Each takes the arguments after its name and returns the process
// exit code: 0 success, 1 "not found / failed", 2 usage error.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

namespace guidriver {

// The arguments of one subcommand: "--name value" options, "--flag" switches, positionals.
class Arguments {
 public:
  explicit Arguments(const std::vector<std::string>& words);
  // Value of --name, or fallback when it was not given.
  std::string Option(const char* name, const std::string& fallback = std::string()) const;
  bool HasOption(const char* name) const;
  unsigned long long Number(const char* name, unsigned long long fallback) const;
  const std::vector<std::string>& Positional() const { return positional_; }

 private:
  std::vector<std::pair<std::string, std::string>> options_;
  std::vector<std::string> positional_;
};

// Window handles are printed as 0x-hex and accepted in hex or decimal.
bool ParseWindow(const std::string& text, HWND* hwnd);
// One line describing a window: hwnd, parent, id, class, text, rects, styles, states, pid.
std::string DescribeWindow(HWND hwnd);
// The window's text: WM_GETTEXT (marshalled across processes), as UTF-8.
std::string WindowText(HWND hwnd);
std::string ClassName(HWND hwnd);
// Top-level windows matching class and title (either empty: any); visibleOnly skips hidden.
std::vector<HWND> FindTopLevel(const std::string& className, const std::string& title,
                               bool visibleOnly);

int CommandFind(const Arguments& args);
int CommandWait(const Arguments& args);
int CommandWaitGone(const Arguments& args);
int CommandInfo(const Arguments& args);
int CommandChildren(const Arguments& args);
int CommandText(const Arguments& args);
int CommandWatchText(const Arguments& args);
int CommandAlpha(const Arguments& args);
int CommandPost(const Arguments& args);
int CommandSend(const Arguments& args);
int CommandMove(const Arguments& args);
int CommandForeground(const Arguments& args);
int CommandFocus(const Arguments& args);
int CommandPoint(const Arguments& args);
int CommandMessageBox(const Arguments& args);
int CommandPress(const Arguments& args);
int CommandAnswer(const Arguments& args);
int CommandShowMessageBox(const Arguments& args);
int CommandTestWindow(const Arguments& args);
int CommandRegistry(const Arguments& args);

}  // namespace guidriver
