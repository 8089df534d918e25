// The program paths handed to the shell after the installation.
#include "installer/core/ClientPath.h"

#include <gtest/gtest.h>

using namespace installer;

// n copies of a text.
std::string Repeat(const std::string& text, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += text;
  return out;
}

TEST(ClientPath, FolderAndProgramOrNothing) {
  const std::string longest(kMaxProgramPath - 14, 'a');  // + "\OrvakGame.exe" = 259
  // Lengths are the system's UTF-16 units, not bytes: a Chinese character is one unit (three
  // bytes), an emoji two (four bytes).
  const std::string chinese = Repeat("\xE6\xB8\xB8", 245);     // 735 bytes, 245 units
  const std::string emoji = Repeat("\xF0\x9F\x98\x80", 122);  // 488 bytes, 244 units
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
      {chinese, kClientProgram, true, chinese + "\\OrvakGame.exe"},  // 259 units
      {chinese + "a", kClientProgram, false, ""},
      {emoji + "a", kClientProgram, true, emoji + "a\\OrvakGame.exe"},  // 259 units
      {emoji + "\xF0\x9F\x98\x80", kClientProgram, false, ""},          // 260 units
  };
  for (const Row& r : rows) {
    std::string path = "left over";
    EXPECT_EQ(r.fits, ProgramPath(r.folder, r.program, path)) << r.folder.size();
    EXPECT_EQ(r.path, path);
  }
}
