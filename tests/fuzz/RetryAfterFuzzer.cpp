// Retry-After and the HTTP dates: any text gives a delay within 0 to the longest hint (or -1),
// and one moment written in each of the three date forms reads as that moment in all three,
// also as a Retry-After counted from the reply's own Date.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "download/http/LengthReply.h"

namespace {

void Require(bool condition, const char* what, const std::string& input) {
  if (!condition) {
    fprintf(stderr, "Retry-After broke \"%s\" for [%s]\n", what, input.c_str());
    std::abort();
  }
}

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The three forms of the moment (1970 to 2069, so the older form's two digits say which).
void Forms(int64_t when, std::string forms[3]) {
  time_t t = time_t(when);
  tm at;
  gmtime_r(&t, &at);
  char text[64];
  snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[at.tm_wday],
           at.tm_mday, kMonths[at.tm_mon], at.tm_year + 1900, at.tm_hour, at.tm_min, at.tm_sec);
  forms[0] = text;
  snprintf(text, sizeof text, "%s, %02d-%s-%02d %02d:%02d:%02d GMT", kLongDays[at.tm_wday],
           at.tm_mday, kMonths[at.tm_mon], at.tm_year % 100, at.tm_hour, at.tm_min, at.tm_sec);
  forms[1] = text;
  snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %04d", kDays[at.tm_wday],
           kMonths[at.tm_mon], at.tm_mday, at.tm_hour, at.tm_min, at.tm_sec, at.tm_year + 1900);
  forms[2] = text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) return 0;
  std::string value(reinterpret_cast<const char*>(data), size);
  value.resize(value.find('\0') == std::string::npos ? value.size() : value.find('\0'));
  const int64_t now = 1700000000;
  std::string header = "HTTP/1.1 503 Service Unavailable\r\nRetry-After: " + value + "\r\n\r\n";
  int64_t seconds = RetryAfterSeconds(header.c_str(), now);
  Require(seconds >= -1 && seconds <= kLongestHintSeconds, "a delay within its bounds", value);
  int64_t date = ParseHttpDate(value);
  Require(date >= -1, "a date or none", value);

  // A moment from the input's first bytes, within the years every form can write.
  uint64_t seed = 0;
  for (size_t i = 0; i < size && i < 8; ++i) seed = seed << 8 | data[i];
  const int64_t kHundredYears = int64_t(36524) * 86400;
  int64_t when = int64_t(seed % uint64_t(kHundredYears));
  int64_t serverNow = when - int64_t(seed % 100000);
  if (serverNow < 0) serverNow = 0;
  std::string forms[3], nowForms[3];
  Forms(when, forms);
  Forms(serverNow, nowForms);
  for (int i = 0; i < 3; ++i) {
    Require(ParseHttpDate(forms[i]) == when, "each form reads as its moment", forms[i]);
    std::string reply = "HTTP/1.1 429 Too Many Requests\r\nDate: " + nowForms[i] +
                        "\r\nretry-after: " + forms[i] + "\r\n\r\n";
    int64_t wait = when - serverNow;
    int64_t expected = wait > kLongestHintSeconds ? kLongestHintSeconds : wait;
    Require(RetryAfterSeconds(reply.c_str(), now) == expected,
            "a date is counted from the reply's own Date", reply);
  }
  return 0;
}
