// Sample game-hall package installer (served as OrvakQPSetup.exe). Run with /VERYSILENT or
// /SILENT it installs the sample client as OrvakGame.exe and its companion DeroDuviZev.exe
// into the folder stored in HKCU\Software\OrvakGame\Install, value Path, making the folder
// when needed. Each start is recorded (SampleLog.h). Exit code 0 when installed, 1 when not
// asked to be silent, 2 when there is no usable Path, 3 when a file cannot be written; or, with
// nothing installed, the code a test asks for (SampleExit.h).
#include <windows.h>

#include "tools/samples/SampleExit.h"
#include "tools/samples/SampleLog.h"
#include "tools/samples/SampleIds.h"

namespace {

bool HasArgument(const char* commandLine, const char* argument) {
  int n = lstrlenA(argument);
  for (const char* p = commandLine; *p; ++p)
    if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, p, n, argument, n) == CSTR_EQUAL &&
        (p[n] == '\0' || p[n] == ' '))
      return true;
  return false;
}

// Wide, so that any folder name works; like the installers it stands for, it takes no path
// longer than MAX_PATH.
bool ReadInstallPath(wchar_t* path, DWORD size) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\OrvakGame\\Install", 0, KEY_READ, &key) != 0)
    return false;
  DWORD type = 0, bytes = (size - 1) * sizeof(wchar_t);
  LONG status = RegQueryValueExW(key, L"Path", nullptr, &type, reinterpret_cast<BYTE*>(path),
                                 &bytes);
  RegCloseKey(key);
  if (status != 0 || (type != REG_SZ && type != REG_EXPAND_SZ) || bytes < sizeof(wchar_t))
    return false;
  path[bytes / sizeof(wchar_t)] = L'\0';
  return path[0] != L'\0';
}

// Makes every folder along path (CreateDirectoryW makes only the last one).
void MakeFolders(const wchar_t* path) {
  wchar_t partial[MAX_PATH + 1];
  lstrcpynW(partial, path, MAX_PATH + 1);
  for (wchar_t* p = partial; *p; ++p) {
    if (*p != L'\\' || p == partial || p[-1] == L':') continue;
    *p = L'\0';
    CreateDirectoryW(partial, nullptr);
    *p = L'\\';
  }
  CreateDirectoryW(partial, nullptr);
}

bool WriteClient(const wchar_t* folder, const wchar_t* name, const void* image, DWORD size) {
  wchar_t path[MAX_PATH + 1];
  if (lstrlenW(folder) + 1 + lstrlenW(name) > MAX_PATH - 1) return false;
  lstrcpyW(path, folder);
  lstrcatW(path, L"\\");
  lstrcatW(path, name);
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(file, image, size, &written, nullptr) && written == size;
  CloseHandle(file);
  return ok;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  samples::LogStart("OrvakQPSetup");
  DWORD requested = 0;
  if (samples::RequestedExit("OrvakQPSetup", requested)) return static_cast<int>(requested);
  const char* commandLine = GetCommandLineA();
  if (!HasArgument(commandLine, "/VERYSILENT") && !HasArgument(commandLine, "/SILENT"))
    return 1;
  wchar_t folder[MAX_PATH + 1];
  if (!ReadInstallPath(folder, MAX_PATH + 1)) return 2;

  HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA(IDR_SAMPLE_CLIENT), MAKEINTRESOURCEA(10));
  HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
  const void* image = loaded ? LockResource(loaded) : nullptr;
  DWORD size = found ? SizeofResource(instance, found) : 0;
  if (!image || size == 0) return 3;

  MakeFolders(folder);
  if (!WriteClient(folder, L"OrvakGame.exe", image, size)) return 3;
  if (!WriteClient(folder, L"DeroDuviZev.exe", image, size)) return 3;
  return 0;
}
