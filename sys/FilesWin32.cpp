// Files, the temporary folder and the clock on Windows.
#include "sys/Files.h"

#include <windows.h>
#include <io.h>

namespace sys {

static DWORD Attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

bool PathExists(const std::string& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const std::string& path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsReadOnly(const std::string& path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

bool ClearReadOnly(const std::string& path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES &&
         SetFileAttributesA(path.c_str(), a & ~FILE_ATTRIBUTE_READONLY) != 0;
}

bool SetReadOnly(const std::string& path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES &&
         SetFileAttributesA(path.c_str(), a | FILE_ATTRIBUTE_READONLY) != 0;
}

bool RemoveFile(const std::string& path) {
  if (!PathExists(path)) return true;
  return DeleteFileA(path.c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool IsWritable(const std::string& path) { return _access(path.c_str(), 2) == 0; }

int64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// What the caller may use: a disk quota counts, the volume's total free space does not.
int64_t FreeSpace(const std::string& folder) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr)) return -1;
  return static_cast<int64_t>(available.QuadPart);
}

std::string TempFolder() {
  char buffer[MAX_PATH];
  DWORD n = GetTempPathA(MAX_PATH, buffer);
  if (n == 0 || n >= MAX_PATH) return std::string();
  return std::string(buffer, n);
}

char PathSeparator() { return '\\'; }

uint32_t TickCount() { return GetTickCount(); }

void SleepMs(unsigned ms) { Sleep(ms); }

// Others may read the file (the installer opens itself), nobody may write or delete it.
bool FileHold::Acquire(const std::string& path) {
  Release();
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = h;
  return true;
}

// Opened for no access at all, so that neither this open nor the hold refuses the other.
bool FileHold::IsFileAt(const std::string& path) const {
  if (!handle_) return false;
  HANDLE other = CreateFileA(path.c_str(), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION held, now;
  bool same = GetFileInformationByHandle(static_cast<HANDLE>(handle_), &held) &&
              GetFileInformationByHandle(other, &now) &&
              held.dwVolumeSerialNumber == now.dwVolumeSerialNumber &&
              held.nFileIndexHigh == now.nFileIndexHigh && held.nFileIndexLow == now.nFileIndexLow;
  CloseHandle(other);
  return same;
}

void FileHold::Release() {
  if (!handle_) return;
  CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

}  // namespace sys
