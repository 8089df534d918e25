// Opening a URL in the user's web browser: the shell's "open" verb, and when the shell answers
// 32 ("DLL not found") the browser registered for ".htm" pages, started with the URL. Results
// follow the shell's convention: above 32 is success, 0 to 32 an error code (the codes of the
// shell's open call; a command line that cannot start gives the same codes). Windows only.
#pragma once
#include <windows.h>

#include <string>

namespace sys {

// The shell's "open" of url (ShellExecute), with no owner window, parameters or folder.
int ShellOpenUrl(const std::string& url, int showCommand);

// The ".htm" fallback: runs the open command of the class registered for ".htm" with the URL,
// and gives its result; shellResult when either registry key is missing or unreadable.
int OpenWithRegisteredBrowser(const std::string& url, int showCommand, int shellResult);

// Starts a command line (UTF-8), as WinExec would but without waiting for the program to
// settle: 33 on success, else the shell's code for the system's error (LaunchErrorCode).
int RunCommandLine(const std::string& commandLine, int showCommand);

// The shell's error code for a system error of starting a program: file or path not found,
// access denied, memory, a bad program file, a sharing violation, a missing DLL, no
// association, a failed DDE exchange, or resources in general (0). A system error that has no
// code of its own comes back as its negative: still a failure, and its number still shown.
int LaunchErrorCode(DWORD systemError);

// Reads the default value of root\subKey into out (at most 259 characters). 0 on success,
// also for an empty value; else the registry's error code (an absent value: not found).
LONG QueryRegDefault(HKEY root, const char* subKey, std::string* out);

// The command to run for a browser's open command: cut before the first "%1" in quotes, else
// before the first bare %1 (whatever followed is dropped), then a space and the URL.
std::string BrowserCommandLine(const std::string& openCommand, const std::string& url);

}  // namespace sys
