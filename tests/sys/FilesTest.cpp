// The file functions the engine relies on, against real files in the temporary folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sys/Files.h"

namespace {

// The name is joined straight onto TempFolder(), which relies on that ending with a separator. An
// existing file is truncated; if the open fails the path still comes back, and the caller's checks
// fail instead.
std::string MakeFile(const std::string& name, const std::string& content) {
  std::string path = sys::TempFolder() + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  return path;
}

TEST(Files, TempFolderEndsWithSeparator) {
  std::string temp = sys::TempFolder();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), sys::PathSeparator());
  EXPECT_TRUE(sys::IsFolder(temp));
}

TEST(Files, FreeSpaceOfAFolderAndOfNone) {
  EXPECT_GT(sys::FreeSpace(sys::TempFolder()), 0);
  // -1 keeps a folder that cannot be measured apart from a full disk, which has 0 bytes free.
  EXPECT_EQ(-1, sys::FreeSpace(sys::TempFolder() + "no_such_folder_here"));
}

TEST(Files, SizeExistenceAndRemoval) {
  std::string path = MakeFile("sys_test_size.bin", std::string(1000, 'x'));
  EXPECT_TRUE(sys::PathExists(path));
  EXPECT_FALSE(sys::IsFolder(path));
  EXPECT_EQ(sys::FileSize(path), 1000);
  EXPECT_TRUE(sys::IsWritable(path));
  EXPECT_TRUE(sys::RemoveFile(path));
  EXPECT_FALSE(sys::PathExists(path));
  EXPECT_EQ(sys::FileSize(path), -1);
  EXPECT_TRUE(sys::RemoveFile(path)) << "removing a missing file leaves it missing";
}

TEST(Files, ReadOnlyFileCannotBeRemovedUntilCleared) {
  std::string path = MakeFile("sys_test_readonly.bin", "abc");
  ASSERT_TRUE(sys::SetReadOnly(path));
  EXPECT_TRUE(sys::IsReadOnly(path));
  EXPECT_FALSE(sys::IsWritable(path));
  // On POSIX, unlink looks at the folder's permissions and not the file's, so this refusal has to
  // come from RemoveFile itself.
  EXPECT_FALSE(sys::RemoveFile(path));
  EXPECT_TRUE(sys::PathExists(path));
  // Clearing the flag also matters for the next run: MakeFile could not reopen a read-only
  // leftover for writing.
  ASSERT_TRUE(sys::ClearReadOnly(path));
  EXPECT_FALSE(sys::IsReadOnly(path));
  EXPECT_TRUE(sys::RemoveFile(path));
}

TEST(Files, TickCountAdvancesWithSleep) {
  // The unsigned difference survives the counter's wrap: from 0xFFFFFFF0 to 0x22 it still gives
  // 50.
  uint32_t before = sys::TickCount();
  sys::SleepMs(50);
  // The Windows tick count moves in steps of about 16 ms, so a 50 ms sleep can read as 34.
  EXPECT_GE(static_cast<uint32_t>(sys::TickCount() - before), 30u);
}

}  // namespace
