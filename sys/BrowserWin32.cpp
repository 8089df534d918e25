#include "sys/BrowserWin32.h"

#include <shellapi.h>

#include "sys/WideWin32.h"

namespace sys {

namespace {

// The registry's default values are read with this size: 259 characters and the terminator.
const DWORD kRegValueSize = 260;

// The shell's error codes that a failed start is reported with.
const int kOutOfResources = 0;
const int kFileNotFound = 2;
const int kPathNotFound = 3;
const int kAccessDenied = 5;
const int kOutOfMemory = 8;
const int kBadProgram = 11;
const int kSharingViolation = 26;
const int kDdeFailed = 29;
const int kNoAssociation = 31;
const int kDllNotFound = 32;

}  // namespace

int ShellOpenUrl(const std::string& url, int showCommand) {
  return static_cast<int>(reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", Wide(url).c_str(), nullptr, nullptr, showCommand)));
}

int OpenWithRegisteredBrowser(const std::string& url, int showCommand, int shellResult) {
  std::string value;
  if (QueryRegDefault(HKEY_CLASSES_ROOT, ".htm", &value) != ERROR_SUCCESS) return shellResult;
  const std::string commandKey = value + "\\shell\\open\\command";
  if (QueryRegDefault(HKEY_CLASSES_ROOT, commandKey.c_str(), &value) != ERROR_SUCCESS) {
    return shellResult;
  }
  return RunCommandLine(BrowserCommandLine(value, url), showCommand);
}

int RunCommandLine(const std::string& commandLine, int showCommand) {
  std::wstring line = Wide(commandLine);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showCommand);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    return LaunchErrorCode(GetLastError());
  }
  // Unlike WinExec, no wait for the browser to settle: the window keeps answering.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return 33;
}

int LaunchErrorCode(DWORD systemError) {
  switch (systemError) {
    case ERROR_FILE_NOT_FOUND:
      return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return kPathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_ACCESS_DISABLED_BY_POLICY:
      return kAccessDenied;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kOutOfMemory;
    case ERROR_BAD_FORMAT:
    case ERROR_INVALID_EXE_SIGNATURE:
    case ERROR_EXE_MARKED_INVALID:
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
      return kBadProgram;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return kSharingViolation;
    case ERROR_DDE_FAIL:
      return kDdeFailed;
    case ERROR_NO_ASSOCIATION:
      return kNoAssociation;
    case ERROR_DLL_NOT_FOUND:
    case ERROR_MOD_NOT_FOUND:
      return kDllNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_NONPAGED_SYSTEM_RESOURCES:
    case ERROR_PAGED_SYSTEM_RESOURCES:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_NOT_ENOUGH_QUOTA:
      return kOutOfResources;
    default:
      // Error numbers are small positive values: the negative never reaches the success range.
      return -static_cast<int>(systemError & 0x7FFFFFFF);
  }
}

LONG QueryRegDefault(HKEY root, const char* subKey, std::string* out) {
  HKEY key = nullptr;
  LONG status = RegOpenKeyExW(root, Wide(subKey).c_str(), 0, KEY_QUERY_VALUE, &key);
  if (status != ERROR_SUCCESS) return status;
  // One unit more for a terminator the value may lack.
  wchar_t buffer[kRegValueSize + 1] = L"";
  DWORD size = kRegValueSize * sizeof(wchar_t);
  DWORD type = 0;
  status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                            &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return status;  // absent, or longer than 260 characters
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_FILE_NOT_FOUND;
  buffer[size / sizeof(wchar_t)] = L'\0';
  // 260 characters without their terminator are more than the 259 that fit.
  const size_t length = wcslen(buffer);
  if (length >= kRegValueSize) return ERROR_MORE_DATA;
  *out = Utf8(buffer, static_cast<int>(length));  // an empty value is an empty text
  return ERROR_SUCCESS;
}

std::string BrowserCommandLine(const std::string& openCommand, const std::string& url) {
  std::string command = openCommand;
  // UTF-8: no byte of a character of several bytes is ASCII, so a byte search finds only the
  // placeholder itself.
  size_t placeholder = command.find("\"%1\"");
  if (placeholder == std::string::npos) placeholder = command.find("%1");
  if (placeholder != std::string::npos) command.resize(placeholder);
  return command + " " + url;
}

}  // namespace sys
