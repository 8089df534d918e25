// Paths with characters outside every ANSI code page (Korean, an emoji) through the file,
// held-file and process functions: nothing may turn into "?" on the way to the system.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sys/Files.h"
#include "sys/Process.h"

#ifdef _WIN32
#include <windows.h>
#include "sys/WideWin32.h"
bool MakeFolder(const std::string& path) { return CreateDirectoryW(sys::Wide(path).c_str(), nullptr); }
bool DropFolder(const std::string& path) { return RemoveDirectoryW(sys::Wide(path).c_str()); }
const char* kShortCommand = "cmd.exe /c exit 0";
#else
#include <sys/stat.h>
#include <unistd.h>
bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }
bool DropFolder(const std::string& path) { return rmdir(path.c_str()) == 0; }
const char* kShortCommand = "test -f file.bin";
#endif

namespace {

// "게임 한글😀" in UTF-8, as the program holds it.
const char kName[] = "\xEA\xB2\x8C\xEC\x9E\x84 \xED\x95\x9C\xEA\xB8\x80\xF0\x9F\x98\x80";

TEST(UnicodePath, FilesHoldAndProcessWorkingFolder) {
  const std::string folder = sys::TempFolder() + kName;
  ASSERT_TRUE(MakeFolder(folder) || sys::IsFolder(folder));
  EXPECT_TRUE(sys::IsFolder(folder));
  const std::string path = folder + sys::PathSeparator() + "file.bin";

  FILE* file = sys::OpenFile(path, "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite("twelve bytes", 1, 12, file);
  std::fclose(file);
  EXPECT_TRUE(sys::PathExists(path));
  EXPECT_EQ(sys::FileSize(path), 12);
  EXPECT_TRUE(sys::IsWritable(path));

  sys::FileHold hold;
  ASSERT_TRUE(hold.Acquire(path));
  EXPECT_TRUE(hold.IsFileAt(path));
  EXPECT_FALSE(hold.IsFileAt(folder + sys::PathSeparator() + "other.bin"));
  hold.Release();

  // A working folder that did not reach the system whole would fail the start.
  sys::Process process;
  ASSERT_TRUE(process.Start(kShortCommand, folder));
  for (int i = 0; i < 200 && process.Running(); ++i) sys::SleepMs(50);
  EXPECT_FALSE(process.Running());
  EXPECT_EQ(process.ExitCode(), 0u);

  ASSERT_TRUE(sys::SetReadOnly(path));
  EXPECT_FALSE(sys::RemoveFile(path));
  ASSERT_TRUE(sys::ClearReadOnly(path));
  EXPECT_TRUE(sys::RemoveFile(path));
  EXPECT_FALSE(sys::PathExists(path));
  // The new console of the program (Wine's conhost) may hold the folder a moment longer.
  bool dropped = DropFolder(folder);
  for (int i = 0; i < 250 && !dropped; ++i) {
    sys::SleepMs(20);
    dropped = DropFolder(folder);
  }
  EXPECT_TRUE(dropped);
}

}  // namespace
