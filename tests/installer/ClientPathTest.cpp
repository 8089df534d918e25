// The program paths handed to the shell after the installation.
#include "installer/core/ClientPath.h"

#include <gtest/gtest.h>

using namespace installer;

TEST(ClientPath, FolderAndProgramOrNothing) {
  const std::string longest(kMaxProgramPath - 14, 'a');  // + "\OrvakGame.exe" = 259
  struct Row { std::string folder; const char* program; bool fits; std::string path; };
  const Row rows[] = {
      {"C:\\Program Files\\OrvakGame", kClientProgram, true,
       "C:\\Program Files\\OrvakGame\\OrvakGame.exe"},
      {"D:\\游戏 目录\\OrvakGame", kCompanionProgram, true,
       "D:\\游戏 目录\\OrvakGame\\DeroDuviZev.exe"},
      {longest, kClientProgram, true, longest + "\\OrvakGame.exe"},
      {longest + "a", kClientProgram, false, ""},
      {longest, kCompanionProgram, false, ""},  // two letters longer than the client
      {std::string(400, 'b'), kClientProgram, false, ""},
  };
  for (const Row& r : rows) {
    std::string path = "left over";
    EXPECT_EQ(r.fits, ProgramPath(r.folder, r.program, path)) << r.folder.size();
    EXPECT_EQ(r.path, path);
  }
}
