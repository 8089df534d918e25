#include "tools/samples/SampleLog.h"

#include <string>

namespace samples {

namespace {

void LogPath(char* path, DWORD size) {
  DWORD n = GetEnvironmentVariableA("ORVAK_SAMPLE_LOG", path, size);
  if (n > 0 && n < size) return;
  n = GetTempPathA(size, path);
  if (n == 0 || n + 20 >= size) lstrcpynA(path, "OrvakSamples.log", size);
  else lstrcatA(path, "OrvakSamples.log");
}

}  // namespace

void LogStart(const char* program) {
  char path[MAX_PATH + 1];
  LogPath(path, sizeof path);
  char folder[MAX_PATH + 1] = "";
  GetCurrentDirectoryA(sizeof folder, folder);
  // Several samples may start close together: open for appending, shared, and retry briefly
  // while another holds the file.
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 50 && file == INVALID_HANDLE_VALUE; ++attempt) {
    file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Sleep(20);
  }
  if (file == INVALID_HANDLE_VALUE) return;
  // The whole line in one write, its end last: readers take only lines that have their end.
  std::string line = program;
  line += "\t";
  line += GetCommandLineA();
  line += "\t";
  line += folder;
  line += "\t";
  line += std::to_string(GetTickCount());
  line += "\r\n";
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

void FolderOf(const char* path, char* folder, DWORD size) {
  lstrcpynA(folder, path, size);
  char* last = nullptr;
  for (char* p = folder; *p; p = CharNextA(p))
    if (*p == '\\') last = p;
  if (last) *last = '\0';
}

}  // namespace samples
