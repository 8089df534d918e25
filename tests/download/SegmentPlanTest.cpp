// The arithmetic and naming rules of the engine: ranges, part names, leftover names, the
// program's command line, and when two URLs are the same item.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "download/CommandLine.h"
#include "download/SegmentPlan.h"
#include "download/UrlCompare.h"
#include "sys/Files.h"

namespace {

struct RangeCase {
  uint32_t total;
  int count;
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
};

TEST(SegmentPlan, RangesAreEqualChunksWithTheRemainderOnTheLast) {
  const RangeCase cases[] = {
      {14382184, 4, {{0, 3595546}, {3595546, 7191092}, {7191092, 10786638}, {10786638, 14382184}}},
      {10, 4, {{0, 2}, {2, 4}, {4, 6}, {6, 10}}},
      {1, 4, {{0, 0}, {0, 0}, {0, 0}, {0, 1}}},
      {3, 4, {{0, 0}, {0, 0}, {0, 0}, {0, 3}}},
      {4, 4, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
      {5, 4, {{0, 1}, {1, 2}, {2, 3}, {3, 5}}},
      {4097, 4, {{0, 1024}, {1024, 2048}, {2048, 3072}, {3072, 4097}}},
      {7, 1, {{0, 7}}},
      {0x7FFFFFFF, 3, {{0, 715827882}, {715827882, 1431655764}, {1431655764, 0x7FFFFFFF}}},
      // The longest file the engine takes, and one byte more, in four: no range wraps.
      {0x7FFFFFFE, 4, {{0, 536870911}, {536870911, 1073741822}, {1073741822, 1610612733},
                       {1610612733, 0x7FFFFFFE}}},
      {0x7FFFFFFF, 4, {{0, 536870911}, {536870911, 1073741822}, {1073741822, 1610612733},
                       {1610612733, 0x7FFFFFFF}}},
  };
  for (const RangeCase& c : cases) {
    ASSERT_EQ(size_t(c.count), c.ranges.size());
    for (int i = 0; i < c.count; ++i) {
      uint32_t begin = 99, end = 99;
      SegmentRange(c.total, c.count, i, &begin, &end);
      EXPECT_EQ(c.ranges[i].first, begin) << c.total << "/" << c.count << " segment " << i;
      EXPECT_EQ(c.ranges[i].second, end) << c.total << "/" << c.count << " segment " << i;
    }
  }
}

TEST(SegmentPlan, PartNamesAppendUnderscoreAndIndex) {
  const std::string destination = "C:\\Temp\\OrvakQPSetup.exe";
  const char* expected[] = {"C:\\Temp\\OrvakQPSetup.exe_0", "C:\\Temp\\OrvakQPSetup.exe_1",
                            "C:\\Temp\\OrvakQPSetup.exe_2", "C:\\Temp\\OrvakQPSetup.exe_3"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(expected[i], PartPath(destination, i));
  EXPECT_EQ("x_19", PartPath("x", 19));
}

// Leftovers: a writable file is deleted and its name used; a read-only one (or a folder) makes
// the name grow by "_tmp", and the longer name is treated the same way.
TEST(SegmentPlan, ClaimPathDeletesWritableLeftoversAndStepsPastUndeletableOnes) {
  std::string folder = ::testing::TempDir() + "claim-path-" + std::to_string(sys::TickCount());
  std::filesystem::create_directories(folder);
  std::string base = folder + sys::PathSeparator() + "Setup.exe_0";
  auto make = [](const std::string& path, bool readOnly) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file) << path;
    fputs("leftover", file);
    fclose(file);
    if (readOnly) {
      ASSERT_TRUE(sys::SetReadOnly(path));
    }
  };

  EXPECT_EQ(base, ClaimPath(base));  // nothing there

  make(base, false);
  EXPECT_EQ(base, ClaimPath(base));
  EXPECT_FALSE(sys::PathExists(base));

  make(base, true);
  make(base + "_tmp", false);
  EXPECT_EQ(base + "_tmp", ClaimPath(base));
  EXPECT_TRUE(sys::PathExists(base));  // the read-only one stays
  EXPECT_FALSE(sys::PathExists(base + "_tmp"));

  make(base + "_tmp", true);
  std::filesystem::create_directory(base + "_tmp_tmp");
  EXPECT_EQ(base + "_tmp_tmp_tmp", ClaimPath(base));

  for (const char* suffix : {"", "_tmp"}) sys::ClearReadOnly(base + suffix);
  std::filesystem::remove_all(folder);
}

// A leftover part that a resume can go on from (a writable file no longer than its range) is
// kept as it is; any other leftover is claimed as ClaimPath claims it.
TEST(SegmentPlan, ClaimPartKeepsLeftoversThatFitTheirRange) {
  std::string folder = ::testing::TempDir() + "claim-part-" + std::to_string(sys::TickCount());
  std::filesystem::create_directories(folder);
  std::string base = folder + sys::PathSeparator() + "Setup.exe_0";
  auto make = [](const std::string& path, size_t size, bool readOnly) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file) << path;
    fputs(std::string(size, 'p').c_str(), file);
    fclose(file);
    if (readOnly) {
      ASSERT_TRUE(sys::SetReadOnly(path));
    }
  };
  struct Case {
    const char* what;
    int64_t size;  // of the leftover at the name; -1: none
    bool readOnly;
    const char* claimed;  // the suffix of the name given
    int64_t sizeAfter;    // of the file under the name given; -1: none
  };
  const Case cases[] = {
      {"none", -1, false, "", -1},
      {"empty", 0, false, "", 0},
      {"shorter than the range", 6, false, "", 6},
      {"the whole range", 10, false, "", 10},
      {"longer than the range", 11, false, "", -1},
      {"read-only, fitting", 6, true, "_tmp", -1},
  };
  for (const Case& c : cases) {
    if (c.size >= 0) make(base, size_t(c.size), c.readOnly);
    std::string claimed = ClaimPart(base, 10);
    EXPECT_EQ(base + c.claimed, claimed) << c.what;
    EXPECT_EQ(c.sizeAfter, sys::PathExists(claimed) ? sys::FileSize(claimed) : -1) << c.what;
    sys::ClearReadOnly(base);
    sys::RemoveFile(base);
  }

  // Past an undeletable name, the "_tmp" name is looked at the same way: kept when it fits.
  make(base, 3, true);
  make(base + "_tmp", 4, false);
  EXPECT_EQ(base + "_tmp", ClaimPart(base, 10));
  EXPECT_EQ(4, sys::FileSize(base + "_tmp"));
  EXPECT_EQ(base + "_tmp", ClaimPart(base, 3));  // too long now: deleted
  EXPECT_FALSE(sys::PathExists(base + "_tmp"));
  std::filesystem::create_directory(base + "_tmp");
  EXPECT_EQ(base + "_tmp_tmp", ClaimPart(base, 10));  // a folder is no part

  sys::ClearReadOnly(base);
  std::filesystem::remove_all(folder);
}

// A file cut in fewer segments than before: the parts past its last segment go, the others
// and the file's other names stay.
TEST(SegmentPlan, PartsBeyondTheSegmentCountAreDeleted) {
  std::string folder = ::testing::TempDir() + "parts-beyond-" + std::to_string(sys::TickCount());
  std::filesystem::create_directories(folder);
  std::string destination = folder + sys::PathSeparator() + "Setup.exe";
  const char* names[] = {"_0", "_3", "_4", "_19", "_49", "_4_tmp", ".log"};
  for (const char* name : names) {
    FILE* file = fopen((destination + name).c_str(), "wb");
    ASSERT_NE(nullptr, file);
    fclose(file);
  }
  std::filesystem::create_directory(destination + "_5");  // a folder is not a part

  RemovePartsBeyond(destination, 4);
  for (const char* name : names) {
    bool kept = std::string(name) == "_0" || std::string(name) == "_3" ||
                std::string(name) == "_4_tmp" || std::string(name) == ".log";
    EXPECT_EQ(kept, sys::PathExists(destination + name)) << name;
  }
  EXPECT_TRUE(sys::IsFolder(destination + "_5"));
  std::filesystem::remove_all(folder);
}

TEST(CommandLine, PathIsQuotedAndArgumentsKeepTheirSpaces) {
  struct Case {
    const char* path;
    const char* arguments;
    const char* line;
  };
  const Case cases[] = {
      {"C:\\Temp\\UnityWebPlayer.exe", " /S", "\"C:\\Temp\\UnityWebPlayer.exe\"  /S "},
      {"C:\\Temp\\OrvakQPSetup.exe", "/VERYSILENT /SILENT",
       "\"C:\\Temp\\OrvakQPSetup.exe\" /VERYSILENT /SILENT "},
      {"C:\\Documents and Settings\\A B\\Temp\\x.exe", "",
       "\"C:\\Documents and Settings\\A B\\Temp\\x.exe\""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, BuildCommandLine(c.path, c.arguments)) << c.path;

  std::string longPath(300, 'p');
  std::string line = BuildCommandLine(longPath, "/S");
  EXPECT_EQ(kCommandLineLimit, line.size());
  EXPECT_EQ("\"" + longPath.substr(0, 258), line);
}

TEST(UrlCompare, LetterCaseIgnoredForAsciiLettersOnly) {
  struct Case {
    std::string a, b;
    bool same;
  };
  const Case cases[] = {
      {"http://h/download/OrvakQPSetup.exe", "HTTP://H/DOWNLOAD/orvakqpsetup.EXE", true},
      {"http://h/download/a.exe", "http://h/download/b.exe", false},
      {"http://h/a.exe", "http://h/a.exe ", false},
      // A letter right after a character of several bytes is still a letter.
      {"http://h/\xE5\xAE\x89X.exe", "http://h/\xE5\xAE\x89x.exe", true},
      // Non-ASCII characters are compared exactly: U+00C9 and U+00E9 differ.
      {"http://h/\xC3\x89.exe", "http://h/\xC3\xA9.exe", false},
      {"", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.same, SameUrl(c.a, c.b)) << c.a << " | " << c.b;
}

}  // namespace
