// Retry-After and the HTTP dates under it, on arbitrary text: the delay is "none" (-1) or lies
// within 0..kLongestHintSeconds whatever the header says, and any date the parser reads, written
// again in each of the three HTTP forms, reads as the same second.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "download/http/LengthReply.h"

namespace {

const int64_t kNow = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT

void Fail(const char* what, const std::string& text) {
  fprintf(stderr, "%s: [%s]\n", what, text.c_str());
  std::abort();
}

void CheckDelay(const std::string& header) {
  int64_t seconds = RetryAfterSeconds(header.c_str(), kNow);
  if (seconds < -1 || seconds > kLongestHintSeconds) Fail("delay out of range", header);
}

// The civil date of a day count since 1970 (proleptic Gregorian).
void CivilFromDays(int64_t days, int64_t* year, int* month, int* day) {
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t dayOfEra = days - era * 146097;
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t mp = (5 * dayOfYear + 2) / 153;
  *day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
  *month = int(mp < 10 ? mp + 3 : mp - 9);
  *year = yearOfEra + era * 400 + (*month <= 2);
}

void CheckRoundTrip(int64_t when, const std::string& text) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int64_t year;
  int month, day;
  CivilFromDays(when / 86400, &year, &month, &day);
  if (year < 1970 || year > 9999) return;  // the forms hold four digits, two for RFC 850
  int second = int(when % 86400);
  int h = second / 3600, m = second / 60 % 60, s = second % 60;
  const char* mon = kMonths[month - 1];
  char forms[3][64];
  snprintf(forms[0], sizeof forms[0], "Sun, %02d %s %04lld %02d:%02d:%02d GMT", day, mon,
           (long long)year, h, m, s);
  snprintf(forms[1], sizeof forms[1], "Sunday, %02d-%s-%02lld %02d:%02d:%02d GMT", day, mon,
           (long long)(year % 100), h, m, s);
  snprintf(forms[2], sizeof forms[2], "Sun %s %2d %02d:%02d:%02d %04lld", mon, day, h, m, s,
           (long long)year);
  for (int i = 0; i < 3; ++i) {
    if (i == 1 && year >= 2070) continue;  // two digits stand for 1970 to 2069
    if (ParseHttpDate(forms[i]) != when) Fail(forms[i], text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;
  // Headers reach the parsers as NUL-terminated text of at most 1024 bytes.
  std::string text(reinterpret_cast<const char*>(data), size > 1000 ? 1000 : size);
  text = text.substr(0, text.find('\0'));
  CheckDelay(text);
  CheckDelay("HTTP/1.1 503 Busy\r\nRetry-After: " + text + "\r\n\r\n");
  CheckDelay("HTTP/1.1 429 Slow\r\nDate: " + text + "\r\nRetry-After: " + text + "\r\n\r\n");
  int64_t when = ParseHttpDate(text);
  if (when >= 0) CheckRoundTrip(when, text);
  return 0;
}
