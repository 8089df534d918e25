// A held file and its path. The hold keeps the file from being written, but its folder can be
// renamed and another program put at the same path: the path then no longer names the held
// file, and a program started from the held file only runs while it is that file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "sys/Files.h"
#include "sys/Process.h"

#ifdef _WIN32
#include <direct.h>
#define MakeFolder(path) _mkdir(path)
#else
#include <sys/stat.h>
#define MakeFolder(path) mkdir(path, 0755)
#endif

namespace {

#ifdef _WIN32
// Appends a line to run-log.txt in its own folder.
const char* kProgram = RUN_RECORDER_PATH;
#else
const char* kProgram = nullptr;  // written below
#endif

// A program that, when it runs, leaves run-log.txt in its own folder.
void PutProgram(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  if (kProgram) {
    std::ifstream in(kProgram, std::ios::binary);
    out << in.rdbuf();
  } else {
    out << "#!/bin/sh\necho ran >> \"$(dirname \"$0\")/run-log.txt\"\n";
  }
}

bool Ran(const std::string& folder) { return sys::PathExists(folder + "run-log.txt"); }

TEST(HeldFile, ProgramStartsOnlyFromTheFileHeldAtItsPath) {
  const char sep = sys::PathSeparator();
  std::string base = sys::TempFolder() + "held-file-test" + sep;
  std::string held = base + "a" + sep, moved = base + "b" + sep;
  MakeFolder(base.c_str());
  MakeFolder(held.c_str());
  std::string program = held + "prog.exe", movedProgram = moved + "prog.exe";
  PutProgram(program);
  ASSERT_TRUE(sys::PrepareProgram(program));
  sys::FileHold hold;
  ASSERT_TRUE(hold.Acquire(program));
  EXPECT_TRUE(hold.IsFileAt(program));
  EXPECT_FALSE(hold.IsFileAt(movedProgram));

  // The folder renamed, and the same program put where the held one was.
  ASSERT_EQ(0, rename(held.substr(0, held.size() - 1).c_str(),
                      moved.substr(0, moved.size() - 1).c_str()));
  MakeFolder(held.c_str());
  PutProgram(program);
  ASSERT_TRUE(sys::PrepareProgram(program));
  EXPECT_FALSE(hold.IsFileAt(program));
  EXPECT_TRUE(hold.IsFileAt(movedProgram));

  using HeldStart = sys::Process::HeldStart;
  sys::Process process;
  EXPECT_EQ(HeldStart::NotTheHeldFile, process.StartHeld("\"" + program + "\"", hold, program));
  // The held file itself starts and runs; by then the planted one has had its chance.
  ASSERT_EQ(HeldStart::Started,
            process.StartHeld("\"" + movedProgram + "\"", hold, movedProgram));
  for (int i = 0; i < 1000 && !Ran(moved); ++i) sys::SleepMs(20);
  EXPECT_TRUE(Ran(moved));
  for (int i = 0; i < 1000 && process.Running(); ++i) sys::SleepMs(20);
  EXPECT_FALSE(Ran(held)) << "the program put at the held file's path ran";

  hold.Release();
  for (const std::string& folder : {held, moved}) {
    sys::RemoveFile(folder + "prog.exe");
    sys::RemoveFile(folder + "run-log.txt");
    rmdir(folder.substr(0, folder.size() - 1).c_str());
  }
  rmdir(base.substr(0, base.size() - 1).c_str());
}

}  // namespace
