// The fixed double-byte conversion to UTF-8: one table of byte vectors that must give the same
// result natively (GBK through iconv) and under Wine (ANSI code page 936).
#include <gtest/gtest.h>

#include <string>

#include "text/TextConversion.h"

namespace {

struct Case {
  const char* name;
  std::string input;   // the bytes handed over, plus the terminating zero the callers pass
  int length;          // the length argument
  std::string expected;
};

// Hex escapes stay byte for byte in every execution character set.
const Case kCases[] = {
    {"empty", std::string(""), 0, ""},
    {"length 0 ignores the bytes", std::string("abc"), 0, ""},
    {"ASCII unchanged", std::string("download/UnityWebPlayer.exe?a=1 b"), 33,
     "download/UnityWebPlayer.exe?a=1 b"},
    {"two characters", std::string("\xB0\xB2\xD7\xB0"), 4, "\xE5\xAE\x89\xE8\xA3\x85"},
    {"ASCII around a character", std::string("a\xB0\xB2" "b"), 4, "a\xE5\xAE\x89" "b"},
    {"middle dot takes three bytes", std::string("\xA1\xA4"), 2, "\xE0\x82\xB7"},
    {"zero byte ends the result", std::string("ab\0cd", 5), 5, "ab"},
    {"zero byte after a character", std::string("\xCF\xC2\0\xD4\xD8", 5), 5, "\xE4\xB8\x8B"},
    {"second byte below 0x80", std::string("\x81\x40"), 2, "\xE4\xB8\x82"},
    {"length shorter than the text", std::string("abcdef"), 3, "abc"},
    {"length cuts a text of characters", std::string("\xCF\xC2\xD4\xD8"), 2, "\xE4\xB8\x8B"},
    {"folder of a package URL", std::string("http://h/\xCF\xC2\xD4\xD8/"), 14,
     "http://h/\xE4\xB8\x8B\xE8\xBD\xBD/"},
    // Pairs that are no single character of the code page still take three bytes and step
    // over two input bytes; both builds write U+FFFD for them.
    {"last byte pairs with the terminator", std::string("a\xB0"), 2, "a\xEF\xBF\xBD"},
    {"lead byte then zero", std::string("\xB0\0x", 3), 3, "\xEF\xBF\xBD" "x"},
    {"0xFF is no lead byte of the code page", std::string("\xFF\xFF" "c"), 3,
     "\xEF\xBF\xBD" "c"},
};

TEST(AnsiToUtf8, Table) {
  for (const Case& c : kCases) {
    std::string output = "left over from before";
    AnsiToUtf8(output, c.input.c_str(), c.length);
    EXPECT_EQ(output, c.expected) << c.name;
  }
}

}  // namespace
