// Stands in for a web browser in the link tests: writes the command line it was started with,
// byte for byte and followed by a line end that marks the record whole, to the file named by
// DEDO_URL_RECORD (written in full to a temporary file, then renamed into place).
#include <windows.h>

#include <string>

int main() {
  char target[MAX_PATH] = "";
  if (!GetEnvironmentVariableA("DEDO_URL_RECORD", target, MAX_PATH)) return 2;
  const std::string partial = std::string(target) + ".part";
  HANDLE file = CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  const std::string record = std::string(GetCommandLineA()) + "\n";
  DWORD written = 0;
  const BOOL wrote = WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written,
                               nullptr);
  CloseHandle(file);
  if (!wrote || written != record.size()) return 5;
  return MoveFileExA(partial.c_str(), target, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
