// The program's UTF-8 text measured in the system's UTF-16 units, cut on character boundaries,
// and the bytes its request paths go out as.
#include <gtest/gtest.h>

#include <string>

#include "text/TextConversion.h"
#include "text/Utf8.h"

namespace {

// A text the ANSI code page (GBK) can hold goes out as the bytes AnsiToUtf8 made of its GBK
// form: the same request as before, whichever form the text was held in.
TEST(RequestPathBytes, SameBytesAsTheAnsiConversion) {
  struct Case {
    const char* name;
    std::string gbk, utf8;
  } cases[] = {
      {"ASCII", "download/UnityWebPlayer.exe", "download/UnityWebPlayer.exe"},
      {"two characters", "\xB0\xB2\xD7\xB0", "\xE5\xAE\x89\xE8\xA3\x85"},
      {"ASCII around a character", "a\xB0\xB2" "b", "a\xE5\xAE\x89" "b"},
      {"middle dot in three bytes", "\xA1\xA4", "\xC2\xB7"},
      {"folder of a package URL", "http://h/\xCF\xC2\xD4\xD8/", "http://h/\xE4\xB8\x8B\xE8\xBD\xBD/"},
  };
  for (const Case& c : cases) {
    std::string fromGbk;
    AnsiToUtf8(fromGbk, c.gbk.c_str(), static_cast<int>(c.gbk.size()));
    EXPECT_EQ(RequestPathBytes(c.utf8), fromGbk) << c.name;
  }
}

TEST(RequestPathBytes, BeyondTheCodePage) {
  EXPECT_EQ(RequestPathBytes("\xEA\xB2\x8C"), "\xEA\xB2\x8C");                  // Korean U+AC8C
  EXPECT_EQ(RequestPathBytes("a\xF0\x9F\x98\x80" "b"), "a\xF0\x9F\x98\x80" "b");  // emoji
  EXPECT_EQ(RequestPathBytes("a\xFF" "b"), "a\xEF\xBF\xBD" "b");  // no character: U+FFFD
  EXPECT_EQ(RequestPathBytes("\xE5\xAE"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // cut short
  EXPECT_EQ(RequestPathBytes("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong "/"
}

TEST(Utf16Length, CountsUnits) {
  struct Case {
    std::string text;
    size_t units;
  } cases[] = {
      {"", 0},
      {"C:\\Games", 8},
      {"\xE6\xB8\xB8\xE6\x88\x8F", 2},  // 游戏
      {"\xF0\x9F\x98\x80", 2},          // one emoji, a surrogate pair
      {"\xEA\xB2\x8C\xEC\x9E\x84 \xED\x95\x9C\xEA\xB8\x80\xF0\x9F\x98\x80", 7},  // 게임 한글😀
      {"\xFF" "a", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf16Length(c.text), c.units) << c.text;
}

TEST(Utf16Prefix, EndsBetweenCharacters) {
  EXPECT_EQ(Utf16Prefix("abc", 5), "abc");
  EXPECT_EQ(Utf16Prefix("abc", 2), "ab");
  EXPECT_EQ(Utf16Prefix("\xE6\xB8\xB8\xE6\x88\x8F", 1), "\xE6\xB8\xB8");
  // The emoji takes two units: with two left after "a" it fits, with one it does not.
  EXPECT_EQ(Utf16Prefix("a\xF0\x9F\x98\x80" "b", 3), "a\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16Prefix("a\xF0\x9F\x98\x80" "b", 2), "a");
}

}  // namespace
