// Files, the temporary folder and the clock on Windows. Paths are UTF-8 here and reach the
// system through its wide calls, so every name the file system can hold works.
#include "sys/Files.h"

#include <windows.h>
#include <io.h>

#include <vector>

#include "sys/WideWin32.h"

namespace sys {

static DWORD Attributes(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()); }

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
         SetFileAttributesW(Wide(path).c_str(), a & ~FILE_ATTRIBUTE_READONLY) != 0;
}

bool SetReadOnly(const std::string& path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES &&
         SetFileAttributesW(Wide(path).c_str(), a | FILE_ATTRIBUTE_READONLY) != 0;
}

bool RemoveFile(const std::string& path) {
  if (!PathExists(path)) return true;
  return DeleteFileW(Wide(path).c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool IsWritable(const std::string& path) { return _waccess(Wide(path).c_str(), 2) == 0; }

FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

int64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// What the caller may use: a disk quota counts, the volume's total free space does not.
int64_t FreeSpace(const std::string& folder) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(Wide(folder).c_str(), &available, nullptr, nullptr)) return -1;
  return static_cast<int64_t>(available.QuadPart);
}

// Asked for its length first: a temporary folder's path may be longer than MAX_PATH.
std::string TempFolder() {
  const DWORD needed = GetTempPathW(0, nullptr);
  if (needed == 0) return std::string();
  std::vector<wchar_t> buffer(needed + 1);
  const DWORD n = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (n == 0 || n >= buffer.size()) return std::string();
  return Utf8(buffer.data(), static_cast<int>(n));
}

char PathSeparator() { return '\\'; }

uint32_t TickCount() { return GetTickCount(); }

void SleepMs(unsigned ms) { Sleep(ms); }

// Others may read the file (the installer opens itself), nobody may write or delete it.
bool FileHold::Acquire(const std::string& path) {
  Release();
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = h;
  return true;
}

// Opened for no access at all, so that neither this open nor the hold refuses the other.
bool FileHold::IsFileAt(const std::string& path) const {
  if (!handle_) return false;
  HANDLE other = CreateFileW(Wide(path).c_str(), 0,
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

int64_t FileHold::Size() const {
  LARGE_INTEGER size;
  if (!handle_ || !GetFileSizeEx(static_cast<HANDLE>(handle_), &size)) return -1;
  return size.QuadPart;
}

// On a handle opened for synchronous use, the offset in the OVERLAPPED record says where the
// read starts.
int FileHold::ReadAt(uint64_t offset, void* buffer, int size) const {
  if (!handle_ || size < 0) return -1;
  OVERLAPPED at;
  ZeroMemory(&at, sizeof at);
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  if (!ReadFile(static_cast<HANDLE>(handle_), buffer, static_cast<DWORD>(size), &read, &at))
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return static_cast<int>(read);
}

void FileHold::Release() {
  if (!handle_) return;
  CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

}  // namespace sys
