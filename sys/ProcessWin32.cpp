// Starting programs on Windows: a new console, shown, normal priority.
#include "sys/Process.h"

#include <windows.h>

#include "sys/WideWin32.h"

namespace sys {

namespace {

// A new console, shown, normal priority; extraFlags may add DEBUG_ONLY_THIS_PROCESS.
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

// How long the system may take to report a new process's start.
const DWORD kStartReportMs = 10000;

// Reads the debug events of a process started under our debugging until the one that reports
// its start, letting every other one go on. False when the start was not reported in time or
// the process ended first. The process stays frozen at the reported start, before any of its
// own code has run.
bool WaitForStartReport(DWORD processId, DEBUG_EVENT* event) {
  const DWORD begin = GetTickCount();
  for (;;) {
    DWORD waited = GetTickCount() - begin;
    if (waited >= kStartReportMs || !WaitForDebugEvent(event, kStartReportMs - waited))
      return false;
    if (event->dwProcessId == processId && event->dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT)
      return true;
    bool ended = event->dwProcessId == processId &&
                 event->dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
    ContinueDebugEvent(event->dwProcessId, event->dwThreadId, DBG_CONTINUE);
    if (ended) return false;
  }
}

// The same file: the same volume, the same file index.
bool SameFile(HANDLE one, HANDLE other) {
  BY_HANDLE_FILE_INFORMATION a, b;
  return one && other && GetFileInformationByHandle(one, &a) &&
         GetFileInformationByHandle(other, &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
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
// program put at the same path, and any name looked up again may be swapped once more. The
// file the process actually maps is what counts: the system reports it, as a handle, to the
// debugger of a process at its start. So the program starts under our debugging, frozen at
// that report; it runs only if the reported file is the held one, and our debugging ends
// before any of its code has run (the program never sees a debugger).
Process::HeldStart Process::StartHeld(const std::string& commandLine, const FileHold& image,
                                      const std::string&) {
  Close();
  exitCode_ = 0;
  PROCESS_INFORMATION info;
  if (!CreateShown(commandLine, std::string(), DEBUG_ONLY_THIS_PROCESS, &info))
    return HeldStart::NotStarted;
  DEBUG_EVENT start;
  const bool reported = WaitForStartReport(info.dwProcessId, &start);
  const HANDLE mapped = reported ? start.u.CreateProcessInfo.hFile : nullptr;
  const bool isHeldFile = SameFile(mapped, static_cast<HANDLE>(image.NativeHandle()));
  if (mapped) CloseHandle(mapped);
  if (!isHeldFile) TerminateProcess(info.hProcess, 1);
  if (reported) ContinueDebugEvent(start.dwProcessId, start.dwThreadId, DBG_CONTINUE);
  DebugSetProcessKillOnExit(FALSE);
  const bool detached = DebugActiveProcessStop(info.dwProcessId) != 0;
  CloseHandle(info.hThread);
  if (!isHeldFile || !detached) {
    // Still under our debugging, it would stay frozen at its next event: it must not live on.
    TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hProcess);
    return mapped && !isHeldFile ? HeldStart::NotTheHeldFile : HeldStart::NotStarted;
  }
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
