// Stands in for a web browser in the link tests: writes the command line it was started with,
// byte for byte, to the file named by DEDO_URL_RECORD (written whole, then renamed into place,
// so the test never reads half a line).
#include <windows.h>

#include <string>

int main() {
  char target[MAX_PATH] = "";
  if (!GetEnvironmentVariableA("DEDO_URL_RECORD", target, MAX_PATH)) return 2;
  const std::string partial = std::string(target) + ".part";
  HANDLE file = CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  const char* line = GetCommandLineA();
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(strlen(line)), &written, nullptr);
  CloseHandle(file);
  return MoveFileExA(partial.c_str(), target, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
