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

bool ReadInstallPath(char* path, DWORD size) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\OrvakGame\\Install", 0, KEY_READ, &key) != 0)
    return false;
  DWORD type = 0, bytes = size - 1;
  LONG status = RegQueryValueExA(key, "Path", nullptr, &type, reinterpret_cast<BYTE*>(path),
                                 &bytes);
  RegCloseKey(key);
  if (status != 0 || (type != REG_SZ && type != REG_EXPAND_SZ) || bytes == 0) return false;
  path[bytes] = '\0';
  return path[0] != '\0';
}

// Makes every folder along path (CreateDirectoryA makes only the last one).
void MakeFolders(const char* path) {
  char partial[MAX_PATH + 1];
  lstrcpynA(partial, path, sizeof partial);
  for (char* p = partial; *p; p = CharNextA(p)) {
    if (*p != '\\' || p == partial || p[-1] == ':') continue;
    *p = '\0';
    CreateDirectoryA(partial, nullptr);
    *p = '\\';
  }
  CreateDirectoryA(partial, nullptr);
}

bool WriteClient(const char* folder, const char* name, const void* image, DWORD size) {
  char path[MAX_PATH + 1];
  if (lstrlenA(folder) + 1 + lstrlenA(name) > MAX_PATH - 1) return false;
  lstrcpyA(path, folder);
  lstrcatA(path, "\\");
  lstrcatA(path, name);
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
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
  char folder[MAX_PATH + 1];
  if (!ReadInstallPath(folder, sizeof folder)) return 2;

  HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA(IDR_SAMPLE_CLIENT), MAKEINTRESOURCEA(10));
  HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
  const void* image = loaded ? LockResource(loaded) : nullptr;
  DWORD size = found ? SizeofResource(instance, found) : 0;
  if (!image || size == 0) return 3;

  MakeFolders(folder);
  if (!WriteClient(folder, "OrvakGame.exe", image, size)) return 3;
  if (!WriteClient(folder, "DeroDuviZev.exe", image, size)) return 3;
  return 0;
}
