// Files, the temporary folder and the clock on POSIX systems.
#include "sys/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace sys {

bool PathExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Read-only is the owner's write bit, the nearest thing to the Windows attribute.
bool IsReadOnly(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !(info.st_mode & S_IWUSR);
}

bool ClearReadOnly(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && chmod(path.c_str(), info.st_mode | S_IWUSR) == 0;
}

bool SetReadOnly(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 &&
         chmod(path.c_str(), info.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Windows refuses to delete a read-only file; keep that rule here so both builds agree
// (root could otherwise unlink anything).
bool RemoveFile(const std::string& path) {
  if (!PathExists(path)) return true;
  if (IsReadOnly(path) || IsFolder(path)) return false;
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

// The runtime's write-permission test, with the same read-only rule as above (root passes
// access(W_OK) for every file).
bool IsWritable(const std::string& path) {
  return access(path.c_str(), W_OK) == 0 && !IsReadOnly(path);
}

// Every file is close-on-exec ("e"): a program started while it is open gets none of ours.
FILE* OpenFile(const std::string& path, const char* mode) {
  return fopen(path.c_str(), (std::string(mode) + "e").c_str());
}

int64_t FileSize(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return -1;
  return static_cast<int64_t>(info.st_size);
}

// The blocks a process without privileges may take: root's reserve does not count.
int64_t FreeSpace(const std::string& folder) {
  struct statvfs info;
  if (statvfs(folder.c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = (dir && *dir) ? dir : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

char PathSeparator() { return '/'; }

uint32_t TickCount() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

void SleepMs(unsigned ms) {
  timespec wait;
  wait.tv_sec = ms / 1000;
  wait.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

bool FileHold::Acquire(const std::string& path) {
  Release();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  handle_ = reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1);
  return true;
}

static int Descriptor(void* handle) {
  return static_cast<int>(reinterpret_cast<intptr_t>(handle) - 1);
}

bool FileHold::IsFileAt(const std::string& path) const {
  if (!handle_) return false;
  struct stat held, now;
  int fd = Descriptor(handle_);
  return fstat(fd, &held) == 0 && stat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
         held.st_ino == now.st_ino;
}

int64_t FileHold::Size() const {
  struct stat info;
  if (!handle_ || fstat(Descriptor(handle_), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

int FileHold::ReadAt(uint64_t offset, void* buffer, int size) const {
  if (!handle_ || size < 0) return -1;
  ssize_t got;
  do {
    got = pread(Descriptor(handle_), buffer, static_cast<size_t>(size), static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return static_cast<int>(got);
}

void FileHold::Release() {
  if (!handle_) return;
  close(Descriptor(handle_));
  handle_ = nullptr;
}

}  // namespace sys
