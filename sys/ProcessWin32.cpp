// Starting programs on Windows: a new console, shown, normal priority.
#include "sys/Process.h"

#include <windows.h>

#include <vector>

#include "sys/WideWin32.h"

namespace sys {

namespace {

// A new console, shown, normal priority; extraFlags may add CREATE_SUSPENDED.
bool CreateShown(const std::string& commandLine, const std::string& workFolder, DWORD extraFlags,
                 PROCESS_INFORMATION* info) {
  STARTUPINFOW startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOW;
  ZeroMemory(info, sizeof *info);
  // CreateProcessW may write into the command line, so it gets a copy of its own.
  std::wstring line = Wide(commandLine);
  const std::wstring folder = Wide(workFolder);
  return CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE,
                        CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS | extraFlags, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, info) != 0;
}

typedef BOOL(WINAPI* ImageNameFn)(HANDLE, DWORD, LPWSTR, PDWORD);

// The file the system mapped as the process's image; where the system cannot say (before
// Vista), the path the program was started from.
std::string ImagePath(HANDLE process, const std::string& programPath) {
  static const ImageNameFn imageName = reinterpret_cast<ImageNameFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "QueryFullProcessImageNameW")));
  if (!imageName) return programPath;
  // Room for the longest path the system names (a temporary folder may pass MAX_PATH).
  std::vector<wchar_t> buffer(32768);
  DWORD size = static_cast<DWORD>(buffer.size());
  if (!imageName(process, 0, buffer.data(), &size)) return std::string();
  return Utf8(buffer.data(), static_cast<int>(size));
}

}  // namespace

bool Process::Start(const std::string& commandLine, const std::string& workFolder) {
  Close();
  exitCode_ = 0;
  PROCESS_INFORMATION info;
  if (!CreateShown(commandLine, workFolder, 0, &info)) return false;
  CloseHandle(info.hThread);
  handle_ = reinterpret_cast<long long>(info.hProcess);
  started_ = true;
  return true;
}

// Between the check of the file and the start, a folder may have been renamed and another
// program put at the same path: the suspended process shows which file it maps, and only the
// held file may run.
Process::HeldStart Process::StartHeld(const std::string& commandLine, const FileHold& image,
                                      const std::string& programPath) {
  Close();
  exitCode_ = 0;
  PROCESS_INFORMATION info;
  if (!CreateShown(commandLine, std::string(), CREATE_SUSPENDED, &info))
    return HeldStart::NotStarted;
  bool isHeldFile = image.IsFileAt(ImagePath(info.hProcess, programPath)) &&
                    image.IsFileAt(programPath);
  if (!isHeldFile || ResumeThread(info.hThread) == static_cast<DWORD>(-1)) {
    TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return isHeldFile ? HeldStart::NotStarted : HeldStart::NotTheHeldFile;
  }
  CloseHandle(info.hThread);
  handle_ = reinterpret_cast<long long>(info.hProcess);
  started_ = true;
  return HeldStart::Started;
}

bool Process::Running() {
  if (!started_) return false;
  DWORD code = 0;
  if (!GetExitCodeProcess(reinterpret_cast<HANDLE>(handle_), &code)) return false;
  if (code == STILL_ACTIVE) return true;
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
