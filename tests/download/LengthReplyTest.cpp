// The length reply's hints: which lengths the engine takes, the server's Retry-After in both
// its forms, and the wait that honours it.
#include <gtest/gtest.h>

#include <string>

#include "download/http/LengthReply.h"
#include "download/RetryBackoff.h"

namespace {

std::string Reply(const std::string& lines) { return "HTTP/1.1 200 OK\r\n" + lines + "\r\n"; }

TEST(LengthReply, LengthsTheEngineTakes) {
  struct Row {
    const char* lines;
    LengthVerdict verdict;
    uint32_t length;
  };
  const Row rows[] = {
      {"Content-Length: 3145728\r\n", LengthUsable, 3145728},
      {"Content-Length: 2147483646\r\n", LengthUsable, 2147483646u},
      {"Content-Length: 2147483647\r\n", LengthTooLong, 0},
      {"Content-Length: 2147483648\r\n", LengthTooLong, 0},
      {"Content-Length: 4294967295\r\n", LengthTooLong, 0},
      {"Content-Length: 99999999999999999999999\r\n", LengthTooLong, 0},
      {"Content-Length: 0\r\n", LengthMissing, 0},
      {"Content-Length: -5\r\n", LengthMissing, 0},
      {"Transfer-Encoding: chunked\r\n", LengthMissing, 0},
  };
  for (const Row& r : rows) {
    uint32_t length = 0;
    EXPECT_EQ(r.verdict, JudgeLength(Reply(r.lines).c_str(), &length)) << r.lines;
    EXPECT_EQ(r.length, length) << r.lines;
  }
}

// A reply accepted for the bytes from an offset on, rest of them: a page or a body far short of
// that is not the file.
TEST(LengthReply, RepliesThatAreNotTheFile) {
  struct Row {
    const char* lines;
    uint32_t rest;
    bool notTheFile;
  };
  const Row rows[] = {
      {"Content-Length: 1000\r\nContent-Type: application/octet-stream\r\n", 1000, false},
      {"Content-Length: 1000\r\n", 1000, false},
      {"Transfer-Encoding: chunked\r\n", 1000, false},  // no declared length to judge
      {"Content-Length: 128\r\n", 1000, false},  // a file shorter than it was (a 200)
      // The server's 206 with a page for body, whatever its type.
      {"Content-Range: bytes 5000-5999/6000\r\nContent-Length: 128\r\n", 1000, true},
      {"Content-Range: bytes 5000-5999/6000\r\nContent-Length: 600\r\n", 1000, false},
      // The file shrank on the server: the range agrees with its own length.
      {"Content-Range: bytes 5000-5001/5002\r\nContent-Length: 2\r\n", 1000, false},
      {"Content-Length: 128\r\nContent-Type: text/html\r\n", 200, true},
      {"Content-Length: 200\r\nContent-Type: Text/HTML; charset=utf-8\r\n", 200, false},
      {"Content-Length: 900\r\ncontent-type: text/html\r\n", 1000, true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.notTheFile, NotTheFile(Reply(r.lines).c_str(), r.rest)) << r.lines << r.rest;
  }
  EXPECT_TRUE(LooksLikeAPage(Reply("Content-Type: text/html;charset=gbk\r\n").c_str()));
  EXPECT_FALSE(LooksLikeAPage(Reply("Content-Type: text/plain\r\n").c_str()));
  EXPECT_FALSE(LooksLikeAPage(Reply("").c_str()));
}

TEST(LengthReply, RoomInTheDestinationsFolder) {
  EXPECT_TRUE(HasRoomFor(1000, "./x.bin"));
#ifndef _WIN32
  EXPECT_FALSE(HasRoomFor(kLongestFile, "/proc/x.bin"));  // a folder with no room
#endif
  // A folder whose free space cannot be asked leaves it to the writes.
  EXPECT_TRUE(HasRoomFor(kLongestFile, "/no/such/folder/x.bin"));
}

TEST(LengthReply, HttpDatesInAllThreeForms) {
  struct Row {
    const char* text;
    int64_t seconds;
  };
  const Row rows[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
      {"Sun Nov  6 08:49:37 1994", 784111777},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Tue, 29 Feb 2028 23:59:59 GMT", 1835481599},
      {"Wed, 31 Dec 2036 12:00:00 GMT", 2114337600},
      {"", -1},
      {"120", -1},
      {"Sun, 06 Nov 1994 GMT", -1},
      {"Sun, 06 Xyz 1994 08:49:37 GMT", -1},
      {"Sun, 06 Nov 1994 25:49:37 GMT", -1},
      {"Sun, 32 Nov 1994 08:49:37 GMT", -1},
  };
  for (const Row& r : rows) EXPECT_EQ(r.seconds, ParseHttpDate(r.text)) << r.text;
}

TEST(LengthReply, RetryAfterInSecondsOrAsADate) {
  const int64_t now = 784111777;  // the local clock: Sun, 06 Nov 1994 08:49:37 GMT
  struct Row {
    const char* name;
    const char* lines;
    int64_t seconds;
  };
  const Row rows[] = {
      {"seconds", "Retry-After: 120\r\n", 120},
      {"letter case and spaces", "retry-after:   60  \r\n", 60},
      {"zero", "Retry-After: 0\r\n", 0},
      {"far too long is cut to a day", "Retry-After: 99999999999999999999\r\n", 86400},
      {"a date against the local clock", "Retry-After: Sun, 06 Nov 1994 08:51:37 GMT\r\n", 120},
      {"a date against the server's own clock",
       "Date: Sun, 06 Nov 1994 09:00:00 GMT\r\nRetry-After: Sun, 06 Nov 1994 09:01:30 GMT\r\n",
       90},
      {"a date past", "Retry-After: Sun, 06 Nov 1994 08:00:00 GMT\r\n", 0},
      {"none", "Content-Length: 0\r\n", -1},
      {"unreadable", "Retry-After: soon\r\n", -1},
      {"negative", "Retry-After: -5\r\n", -1},
      {"only inside another line's value", "X-Note: Retry-After: 5\r\n", -1},
  };
  for (const Row& r : rows)
    EXPECT_EQ(r.seconds, RetryAfterSeconds(Reply(r.lines).c_str(), now)) << r.name;
}

// The server's delay is honoured from itself up to 1.4 times it, never under the back-off's
// own wait, never over ten minutes (there the spread ends at ten minutes and starts at eight).
TEST(RetryBackoff, ServerDelayIsHonouredWithinItsBounds) {
  struct Row {
    unsigned own, server;
    double share;
    unsigned wait;
  };
  const Row rows[] = {
      {1000, 60000, 0.0, 60000},    {1000, 60000, 1.0, 84000},   {1000, 60000, 0.5, 72000},
      {8000, 2000, 0.0, 8000},      {8000, 2000, 1.0, 8000},     {1000, 500000, 0.0, 480000},
      {1000, 500000, 1.0, 600000},  {1000, 86400000, 0.0, 480000}, {1000, 86400000, 1.0, 600000},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.wait, RetryBackoff::HonourDelay(r.own, r.server, r.share))
        << r.own << " " << r.server << " " << r.share;
  }
  // A fleet that got the same delay comes back spread over it, none before it.
  unsigned low = 200000, high = 0;
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    RetryBackoff backoff(seed);
    unsigned wait = backoff.NextWaitMs(60000);
    low = wait < low ? wait : low;
    high = wait > high ? wait : high;
  }
  EXPECT_GE(low, 60000u);
  EXPECT_LT(low, 63000u);
  EXPECT_GT(high, 81000u);
  EXPECT_LE(high, 84000u);
}

}  // namespace
