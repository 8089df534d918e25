// A stand-in for a downloaded installer under Wine: appends to run-log.txt in its own folder one
// line with its raw command line, its working folder and the sizes of A.exe and B.exe beside it,
// then, as its arguments ask, waits for a file "release" to appear (/WAIT) or for a second (/SLOW),
// and appends an end line. With /EXIT3IFFLAG it ends with 3 while a file "flag" lies beside it;
// with /EXITCODE=N it ends with N (decimal, all 32 bits); else with 0. A GUI-subsystem program, so
// no console opens.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string OwnFolder() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of('\\') + 1);
}

std::string SizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return "missing";
  return std::to_string(data.nFileSizeLow);
}

// The line and its end in one write: a reader takes only lines that have their end.
void Append(const std::string& log, const std::string& line) {
  FILE* file = fopen(log.c_str(), "ab");
  if (!file) return;
  const std::string record = line + "\n";
  fwrite(record.data(), 1, record.size(), file);
  fclose(file);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  std::string folder = OwnFolder();
  std::string log = folder + "run-log.txt";
  const char* commandLine = GetCommandLineA();
  char cwd[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, cwd);
  Append(log, std::string("start|") + commandLine + "|" + cwd + "|" + SizeOf(folder + "A.exe") +
                  "|" + SizeOf(folder + "B.exe"));
  if (strstr(commandLine, "/WAIT")) {
    for (int i = 0; i < 2400 && GetFileAttributesA((folder + "release").c_str()) ==
                                    INVALID_FILE_ATTRIBUTES; ++i)
      Sleep(50);
  }
  if (strstr(commandLine, "/SLOW")) Sleep(1000);
  char self[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
  Append(log, "end|" + std::string(self, length));
  if (strstr(commandLine, "/EXIT3IFFLAG") &&
      GetFileAttributesA((folder + "flag").c_str()) != INVALID_FILE_ATTRIBUTES)
    return 3;
  if (const char* code = strstr(commandLine, "/EXITCODE=")) ExitProcess(strtoul(code + 10, nullptr, 10));
  return 0;
}
