// Files and folders, the temporary folder, clock and sleep. Paths are UTF-8, as the program
// holds every text (Windows: through the wide calls).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace sys {

bool PathExists(const std::string& path);
bool IsFolder(const std::string& path);
bool IsReadOnly(const std::string& path);
bool ClearReadOnly(const std::string& path);
bool SetReadOnly(const std::string& path);    // tests use it to make undeletable leftovers
bool RemoveFile(const std::string& path);     // true when the file is gone afterwards
bool IsWritable(const std::string& path);     // the runtime's write-permission test
int64_t FileSize(const std::string& path);    // -1 when it cannot be read
FILE* OpenFile(const std::string& path, const char* mode);  // fopen for a UTF-8 path
// Bytes this process may still write in the folder (what the volume has free for this user);
// -1 when it cannot be asked.
int64_t FreeSpace(const std::string& folder);
// The temporary folder, ending with the path separator (GetTempPathW; natively TMPDIR or /tmp).
std::string TempFolder();
char PathSeparator();

uint32_t TickCount();                         // milliseconds, wraps like GetTickCount
void SleepMs(unsigned ms);

// Sleeps `ms` unless `cutShort()` turns true first; it is asked every `sliceMs`. The time is
// measured by the clock, not by counting sleeps: a short sleep lasts a whole timer tick on
// Windows (about 16 ms), which would stretch every wait by half.
template <class Condition>
void SleepUnless(unsigned ms, unsigned sliceMs, Condition cutShort) {
  uint32_t start = TickCount();
  while (!cutShort()) {
    uint32_t slept = TickCount() - start;
    if (slept >= ms) return;
    SleepMs(ms - slept < sliceMs ? ms - slept : sliceMs);
  }
}

// Holds a file open so that nobody can write to it while held (Windows: share mode read only;
// natively there is no mandatory locking, so this only keeps it open). Released by Release().
class FileHold {
 public:
  FileHold() = default;
  ~FileHold() { Release(); }
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;
  bool Acquire(const std::string& path);
  void Release();
  bool Held() const { return handle_ != nullptr; }
  // True when the path, opened again now, names the very file held (same volume and file
  // index; natively the same device and inode). A folder renamed and another file put at the
  // same path gives false.
  bool IsFileAt(const std::string& path) const;
  // The open handle (HANDLE on Windows), for the platform's own checks of the held file.
  void* NativeHandle() const { return handle_; }
  // What is read here is the held file itself, whatever its path names by now. Size: its
  // length, -1 when not held or unreadable. ReadAt: up to `size` bytes from `offset`, the
  // count read (0 at the end), -1 on an error; it reads at the offset without relying on any
  // file position, which the system's own checks of the same handle may move.
  int64_t Size() const;
  int ReadAt(uint64_t offset, void* buffer, int size) const;
 private:
  void* handle_ = nullptr;
};

}  // namespace sys
