// Starting programs on Windows: a new console, shown, normal priority.
#include "sys/Process.h"

#include <windows.h>

#include <vector>

namespace sys {

bool Process::Start(const std::string& commandLine, const std::string& workFolder) {
  Close();
  ended_ = false;
  exitCode_ = 0;
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION info;
  ZeroMemory(&info, sizeof info);
  // CreateProcessA may write into the command line, so it gets a copy of its own.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE,
                      CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS, nullptr,
                      workFolder.empty() ? nullptr : workFolder.c_str(), &startup, &info)) {
    return false;
  }
  CloseHandle(info.hThread);
  handle_ = reinterpret_cast<long long>(info.hProcess);
  started_ = true;
  return true;
}

bool Process::Running() {
  if (!started_) return false;
  DWORD code = 0;
  if (!GetExitCodeProcess(reinterpret_cast<HANDLE>(handle_), &code)) return false;
  if (code == STILL_ACTIVE) return true;
  ended_ = true;
  exitCode_ = code;
  return false;
}

void Process::Close() {
  if (started_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  started_ = false;
  handle_ = 0;
}

bool PrepareProgram(const std::string&) { return true; }

}  // namespace sys
