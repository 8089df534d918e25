/*
 * Judges a reply by its header text alone: whether its length can be used, how long the server
 * asks to wait, and whether the body is a web page or a cut-down range instead of the file.
 * Nothing is kept between calls. The field values come from HeaderField.h, and the functions here
 * add the limits and comparisons. Dates pass through one lenient parser that turns them into Unix
 * seconds, with -1 for anything it cannot read. The one question that goes beyond its arguments is
 * how much disk space is free.
 */
#include "download/http/LengthReply.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "download/http/HeaderField.h"
#include "sys/Files.h"

namespace {

// Only text is folded to lower case, so end must be given in lower case.
bool EndsWithNoCase(const std::string& text, const char* end) {
  size_t n = std::strlen(end);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != end[i])
      return false;
  }
  return true;
}

// Reads n bytes of both without looking for an end, so callers check the lengths first.
bool SameLetters(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The folder part of a path, with its separator; empty for a bare name.
std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int MonthOf(const std::string& word) {
  static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  if (word.size() != 3) return 0;
  for (int i = 0; i < 12; ++i) {
    if (SameLetters(word.c_str(), kMonths[i], 3)) return i + 1;
  }
  return 0;
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
int64_t DaysSince1970(int64_t year, int month, int day) {
  // Years are counted from March, which puts the leap day last. 2000-03-01 gives era 5 and day 0
  // of it: 5 * 146097 - 719468 = 11017.
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yearOfEra = year - era * 400;
  int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

bool ReadClock(const std::string& word, int* h, int* m, int* s) {
  if (word.size() != 8 || word[2] != ':' || word[5] != ':') return false;
  for (int i : {0, 1, 3, 4, 6, 7}) {
    if (word[i] < '0' || word[i] > '9') return false;
  }
  *h = (word[0] - '0') * 10 + (word[1] - '0');
  *m = (word[3] - '0') * 10 + (word[4] - '0');
  *s = (word[6] - '0') * 10 + (word[7] - '0');
  // Second 60 is let through for a leap second.
  return *h < 24 && *m < 60 && *s < 61;
}

}  // namespace

// *length is written only for LengthUsable; a length of 0 counts as missing.
LengthVerdict JudgeLength(const char* header, uint32_t* length) {
  if (InTransferCoding(header)) return LengthMissing;
  int64_t value = ContentLengthValue(header);
  if (value <= 0) return LengthMissing;
  if (value > int64_t(kLongestFile)) return LengthTooLong;
  *length = static_cast<uint32_t>(value);
  return LengthUsable;
}

bool OldProtocolSuccess(const char* header, int status) {
  return status >= 200 && status <= 209 && std::strncmp(header, "HTTP/", 5) == 0 &&
         std::strncmp(header, "HTTP/1.1 ", 9) != 0;
}

bool HasRoomFor(uint32_t length, const std::string& destinationPath) {
  std::string folder = FolderOf(destinationPath);
  int64_t free = sys::FreeSpace(folder.empty() ? std::string(".") : folder);
  // Room means twice the length, computed in 64 bits so that doubling cannot wrap. A negative
  // answer for the free space does not stop the download.
  return free < 0 || 2 * int64_t(length) <= free;
}

int64_t ParseHttpDate(const std::string& text) {
  // Words apart at spaces, commas and dashes: the day's name, numbers, the month, the clock.
  std::vector<std::string> words;
  std::string word;
  // The added space ends the last word, which would otherwise never be stored.
  for (char c : text + " ") {
    if (c == ' ' || c == ',' || c == '-' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  int month = 0, hour = -1, minute = 0, second = 0;
  std::vector<std::string> numbers;  // the day, then the year, in every form
  for (const std::string& w : words) {
    // Words that fit no case, such as the day's name or "GMT", are passed over, but a malformed
    // clock spoils the whole date.
    if (MonthOf(w)) month = MonthOf(w);
    else if (w.find(':') != std::string::npos && !ReadClock(w, &hour, &minute, &second)) return -1;
    else if (AllDigits(w)) numbers.push_back(w);
  }
  if (!month || hour < 0 || numbers.size() != 2) return -1;
  // Checked before std::stoi, which throws on a number too large for an int.
  if (numbers[0].size() > 2 || (numbers[1].size() != 2 && numbers[1].size() != 4)) return -1;
  int day = std::stoi(numbers[0]);
  int64_t year = std::stoi(numbers[1]);
  // 94 becomes 1994 and 69 becomes 2069.
  if (numbers[1].size() == 2) year += year < 70 ? 2000 : 1900;  // the older form's two digits
  if (day < 1 || day > 31) return -1;
  int64_t seconds = DaysSince1970(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return seconds < 0 ? -1 : seconds;  // before 1970: no time this engine counts in
}

int64_t RetryAfterSeconds(const char* header, int64_t nowUnix) {
  std::string value = HeaderValue(header, "Retry-After");
  if (value.empty()) return -1;
  int64_t seconds = 0;
  if (AllDigits(value)) {
    for (char c : value) {
      seconds = seconds * 10 + (c - '0');
      // Stopping at the limit also keeps a long run of digits from overflowing.
      if (seconds > kLongestHintSeconds) return kLongestHintSeconds;
    }
    return seconds;
  }
  int64_t when = ParseHttpDate(value);
  if (when < 0) return -1;
  int64_t serverNow = ParseHttpDate(HeaderValue(header, "Date"));
  // Measured against the server's own Date when it is readable, so a wrong local clock does not
  // distort the wait: Date 08:00:00 with Retry-After 08:02:00 gives 120 seconds.
  seconds = when - (serverNow >= 0 ? serverNow : nowUnix);
  if (seconds < 0) return 0;
  return seconds > kLongestHintSeconds ? kLongestHintSeconds : seconds;
}

bool LooksLikeAPage(const char* header) {
  std::string type = HeaderValue(header, "Content-Type");
  const char kPage[] = "text/html";
  // Compares only the beginning, so "text/html; charset=utf-8" counts too.
  return type.size() >= sizeof kPage - 1 && SameLetters(type.c_str(), kPage, sizeof kPage - 1);
}

bool NotTheFile(const char* header, uint32_t rest) {
  int64_t declared = ContentLengthValue(header);
  long long first = 0, last = -1;
  std::string range = HeaderValue(header, "Content-Range");
  // For "bytes 0-999" a declared length of 499 is caught (998 < 1000), while 500 passes.
  if (declared >= 0 && std::sscanf(range.c_str(), "bytes %lld-%lld", &first, &last) == 2 &&
      last >= first && declared * 2 < last - first + 1)
    return true;
  // A page of exactly the expected length may be the file itself; one without a length never
  // matches.
  return LooksLikeAPage(header) && declared != int64_t(rest);
}

bool PageForAFile(const char* header, uint32_t length, const std::string& fileName,
                  uint32_t expected) {
  if (!LooksLikeAPage(header)) return false;
  if (EndsWithNoCase(fileName, ".htm") || EndsWithNoCase(fileName, ".html")) return false;
  // With no expected size to compare, being a page is enough. Otherwise a length from half to
  // double the expected one passes: 500 to 2000 for 1000.
  if (expected == 0) return true;
  return uint64_t(length) * 2 < expected || uint64_t(length) > uint64_t(expected) * 2;
}
