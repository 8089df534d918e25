#include "settings/InstallSettings.h"

#include <shlobj.h>

#include <cstring>

const char InstallKeyPath[] = "Software\\OrvakGame\\Install";

namespace {

const REGSAM kReadAccess = KEY_READ;                // 0x20019
const REGSAM kWriteAccess = KEY_READ | KEY_WRITE;   // 0x2001F
const char kFolderName[] = "\\OrvakGame";
// Used when the system names no program-files folder, so the folder text stays well formed.
const char kFallbackProgramFiles[] = "C:\\Program Files";

HKEY OpenInstallKey(REGSAM access, bool create) {
  HKEY key = nullptr;
  LONG status = create ? RegCreateKeyExA(HKEY_CURRENT_USER, InstallKeyPath, 0, nullptr,
                                         REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr)
                       : RegOpenKeyExA(HKEY_CURRENT_USER, InstallKeyPath, 0, access, &key);
  return status == ERROR_SUCCESS ? key : nullptr;
}

HWND FindWindowOfClassValue(HKEY key, const char* name, char* buffer) {
  if (ReadStringValue(key, name, buffer) == 0) return nullptr;
  return FindWindowA(buffer, nullptr);
}

}  // namespace

DWORD ReadStringValue(HKEY key, const char* name, char* buffer) {
  std::memset(buffer, 0, kStringValueCapacity);
  DWORD type = REG_NONE;
  DWORD size = kStringValueCapacity;
  LONG status =
      RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  if (status != ERROR_SUCCESS) return 0;  // missing, or longer than the buffer
  if (type != REG_SZ && type != REG_EXPAND_SZ) return 0;
  if (size == 0 || size > kStringValueCapacity || buffer[size - 1] != '\0') return 0;
  return size;
}

HWND FindRunningClient() {
  HKEY key = OpenInstallKey(kReadAccess, false);
  if (!key) return nullptr;
  char buffer[kStringValueCapacity];
  HWND client = FindWindowOfClassValue(key, "LauncherClass", buffer);
  if (!client) client = FindWindowOfClassValue(key, "PlazaClass", buffer);
  RegCloseKey(key);
  return client;
}

void CollapseBackslashes(std::string& text) {
  std::string collapsed;
  collapsed.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    collapsed += c;
    if (IsDBCSLeadByte(static_cast<BYTE>(c)) && i + 1 < text.size()) {
      // A double-byte character: its second byte may be 0x5C without being a backslash
      // (GBK "\xE4\x5C"), and must neither collapse nor swallow the separator after it.
      collapsed += text[++i];
    } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      ++i;  // the pair's second backslash; the scan goes on after the pair
    }
  }
  text.swap(collapsed);
}

std::string DefaultInstallFolder() {
  char programFiles[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathA(nullptr, programFiles, CSIDL_PROGRAM_FILES, FALSE) ||
      programFiles[0] == '\0') {
    std::strcpy(programFiles, kFallbackProgramFiles);
  }
  std::string folder = std::string(programFiles) + kFolderName;
  CollapseBackslashes(folder);
  return folder;
}

void WriteInstallPath(HKEY key, const std::string& folder) {
  // The empty sub-key name opens the key itself, with write rights of its own.
  HKEY pathKey = nullptr;
  if (RegCreateKeyExA(key, "", 0, nullptr, REG_OPTION_NON_VOLATILE, kWriteAccess, nullptr,
                      &pathKey, nullptr) == ERROR_SUCCESS) {
    RegSetValueExA(pathKey, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>(folder.size() + 1));
    RegCloseKey(pathKey);
  }
  const DWORD unionId = 0;
  RegSetValueExA(key, "UnionID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&unionId),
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
  char buffer[kStringValueCapacity];
  DWORD length = ReadStringValue(key, "Path", buffer);
  RegCloseKey(key);
  // A Path that cannot be read, or an empty one, would leave no folder to install into and
  // start the client from: show the default folder instead (and still write nothing).
  if (length <= 1) {
    folder = DefaultInstallFolder();
    return;
  }
  folder = buffer;
  CollapseBackslashes(folder);
}

std::string InstallFolderForChoice(const std::string& chosen) {
  std::string folder = chosen + kFolderName;
  CollapseBackslashes(folder);
  return folder;
}
