#include "settings/InstallSettings.h"

#include <shlobj.h>

#include <cstring>

#include "sys/WideWin32.h"
#include "text/Utf8.h"

const char InstallKeyPath[] = "Software\\OrvakGame\\Install";

namespace {

const REGSAM kReadAccess = KEY_READ;                // 0x20019
const REGSAM kWriteAccess = KEY_READ | KEY_WRITE;   // 0x2001F
const char kFolderName[] = "\\OrvakGame";
// The longer of the two programs started from the install folder (installer/core/ClientPath).
const char kLongestProgramPath[] = "\\DeroDuviZev.exe";
const size_t kMaxProgramPath = 259;  // MAX_PATH and its terminating NUL, in UTF-16 units
// Used when the system names no program-files folder, so the folder text stays well formed.
const char kFallbackProgramFiles[] = "C:\\Program Files";

HKEY OpenInstallKey(REGSAM access, bool create) {
  HKEY key = nullptr;
  const std::wstring path = sys::Wide(InstallKeyPath);
  LONG status = create ? RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr,
                                         REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr)
                       : RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, access, &key);
  return status == ERROR_SUCCESS ? key : nullptr;
}

HWND FindWindowOfClassValue(HKEY key, const char* name) {
  std::string className;
  if (ReadStringValue(key, name, &className) == 0) return nullptr;
  return FindWindowW(sys::Wide(className).c_str(), nullptr);
}

}  // namespace

DWORD ReadStringValue(HKEY key, const char* name, std::string* text) {
  text->clear();
  wchar_t buffer[kStringValueCapacity] = {};
  DWORD type = REG_NONE;
  DWORD size = sizeof buffer;
  LONG status = RegQueryValueExW(key, sys::Wide(name).c_str(), nullptr, &type,
                                 reinterpret_cast<BYTE*>(buffer), &size);
  if (status != ERROR_SUCCESS) return 0;  // missing, or longer than the buffer
  if (type != REG_SZ && type != REG_EXPAND_SZ) return 0;
  const DWORD units = size / sizeof(wchar_t);
  if (units == 0 || units > kStringValueCapacity || buffer[units - 1] != L'\0') return 0;
  *text = sys::Utf8(buffer, static_cast<int>(units - 1));
  return units;
}

HWND FindRunningClient() {
  HKEY key = OpenInstallKey(kReadAccess, false);
  if (!key) return nullptr;
  HWND client = FindWindowOfClassValue(key, "LauncherClass");
  if (!client) client = FindWindowOfClassValue(key, "PlazaClass");
  RegCloseKey(key);
  return client;
}

// UTF-8: no byte of a character of several bytes is a backslash, so bytes can be looked at
// alone.
void CollapseBackslashes(std::string& text) {
  std::string collapsed;
  collapsed.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    collapsed += text[i];
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      ++i;  // the pair's second backslash; the scan goes on after the pair
    }
  }
  text.swap(collapsed);
}

bool InstallFolderFits(const std::string& folder) {
  return Utf16Length(folder + kLongestProgramPath) <= kMaxProgramPath;
}

std::string DefaultInstallFolder() {
  wchar_t programFiles[MAX_PATH] = {};
  std::string folder = kFallbackProgramFiles;
  if (SHGetSpecialFolderPathW(nullptr, programFiles, CSIDL_PROGRAM_FILES, FALSE) &&
      programFiles[0] != L'\0') {
    folder = sys::Utf8(programFiles);
  }
  folder += kFolderName;
  CollapseBackslashes(folder);
  return folder;
}

void WriteInstallPath(HKEY key, const std::string& folder) {
  // The empty sub-key name opens the key itself, with write rights of its own.
  HKEY pathKey = nullptr;
  if (RegCreateKeyExW(key, L"", 0, nullptr, REG_OPTION_NON_VOLATILE, kWriteAccess, nullptr,
                      &pathKey, nullptr) == ERROR_SUCCESS) {
    // The registry keeps a REG_SZ as UTF-16 whichever call wrote it.
    const std::wstring wide = sys::Wide(folder);
    RegSetValueExW(pathKey, L"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                   static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(pathKey);
  }
  const DWORD unionId = 0;
  RegSetValueExW(key, L"UnionID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&unionId),
                 sizeof unionId);
}

bool StoreInstallFolder(const std::string& folder) {
  HKEY key = OpenInstallKey(kWriteAccess, true);
  if (!key) return false;
  WriteInstallPath(key, folder);
  RegCloseKey(key);
  return true;
}

void LoadInstallFolder(std::string& folder) {
  HKEY key = OpenInstallKey(kReadAccess, false);
  if (!key) {
    folder = DefaultInstallFolder();
    StoreInstallFolder(folder);
    return;
  }
  std::string stored;
  DWORD length = ReadStringValue(key, "Path", &stored);
  RegCloseKey(key);
  CollapseBackslashes(stored);
  // A Path that cannot be read, an empty one, or one too long to start the client from would
  // leave no folder to install into: show the default folder instead (and still write
  // nothing). A long one is never cut into another folder.
  if (length <= 1 || !InstallFolderFits(stored)) {
    folder = DefaultInstallFolder();
    return;
  }
  folder = stored;
}

std::string InstallFolderForChoice(const std::string& chosen) {
  std::string folder = chosen + kFolderName;
  CollapseBackslashes(folder);
  return folder;
}
