#include "tools/samples/SampleLog.h"

#include <string>

namespace samples {

namespace {

std::wstring LogPath() {
  wchar_t path[MAX_PATH + 1];
  DWORD n = GetEnvironmentVariableW(L"ORVAK_SAMPLE_LOG", path, MAX_PATH + 1);
  if (n > 0 && n < MAX_PATH + 1) return path;
  n = GetTempPathW(MAX_PATH + 1, path);
  if (n == 0 || n > MAX_PATH) return L"OrvakSamples.log";
  return std::wstring(path) + L"OrvakSamples.log";
}

std::string Utf8(const wchar_t* wide) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string text(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], n, nullptr, nullptr);
  text.resize(static_cast<size_t>(n - 1));
  return text;
}

}  // namespace

void LogStart(const char* program) {
  const std::wstring path = LogPath();
  wchar_t folder[32768] = L"";
  GetCurrentDirectoryW(32768, folder);
  // Several samples may start close together: open for appending, shared, and retry briefly
  // while another holds the file.
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 50 && file == INVALID_HANDLE_VALUE; ++attempt) {
    file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Sleep(20);
  }
  if (file == INVALID_HANDLE_VALUE) return;
  // The whole line in one write, its end last: readers take only lines that have their end.
  std::string line = program;
  line += "\t";
  line += Utf8(GetCommandLineW());
  line += "\t";
  line += Utf8(folder);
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
