// Starting a real program and watching it end.
#include <gtest/gtest.h>

#include "sys/Files.h"
#include "sys/Process.h"

namespace {

#ifdef _WIN32
// cmd.exe is in every Wine prefix; "ping -n" is the portable way to wait in a batch line.
const char* kShortCommand = "cmd.exe /c exit 0";
const char* kMissingProgram = "\"C:\\no such folder\\missing.exe\" /S";
#else
const char* kShortCommand = "sleep 0.2";
const char* kMissingProgram = nullptr;
#endif

TEST(Process, StartsAndEnds) {
  sys::Process p;
  ASSERT_TRUE(p.Start(kShortCommand));
  for (int i = 0; i < 200 && p.Running(); ++i) sys::SleepMs(50);
  EXPECT_FALSE(p.Running());
}

TEST(Process, MissingProgramFailsToStart) {
  if (!kMissingProgram) GTEST_SKIP() << "the shell starts and reports the missing program itself";
  sys::Process p;
  EXPECT_FALSE(p.Start(kMissingProgram));
  EXPECT_FALSE(p.Running());
}

}  // namespace
