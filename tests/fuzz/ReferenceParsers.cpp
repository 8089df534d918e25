/*
 * Works out, with plain string and byte searches, the answers the fuzz targets expect from HTTP
 * header and URL parsing. ContentLength and ContentRangeStartsAt both fetch their field through
 * FieldValue, then walk its text by position. The header functions take C strings and see nothing
 * past the first NUL, while HeaderCount takes raw bytes with a size and counts NULs like other
 * bytes. No state is kept between calls.
 */
#include "tests/fuzz/ReferenceParsers.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace fuzzref {

// Names are matched in a lowercased copy, but the value is cut from the original text at the same
// offsets, so its letter case survives. When no line matches, *value is left untouched.
bool FieldValue(const char* header, const std::string& name, std::string* value) {
  std::string text(header);
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  std::string wanted = name;
  std::transform(wanted.begin(), wanted.end(), wanted.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  wanted += ":";
  // Cut into lines at CR LF; the first line is the status line.
  size_t start = text.find("\r\n");
  while (start != std::string::npos) {
    start += 2;
    size_t end = text.find("\r\n", start);
    std::string line = lower.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.compare(0, wanted.size(), wanted) == 0) {
      size_t from = start + wanted.size();
      *value = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
      return true;
    }
    start = end;
  }
  return false;
}

int32_t ContentLength(const char* header) {
  std::string value;
  if (!FieldValue(header, "Content-Length", &value)) return 0;
  size_t i = 0;
  while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) i++;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  int64_t number = 0;
  bool anyDigit = false;
  for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); i++) {
    anyDigit = true;
    // Once number reaches 2^40 further digits are dropped, so it can't overflow, and it is still
    // large enough for the range check below to return 0.
    if (number < (int64_t(1) << 40)) number = number * 10 + (value[i] - '0');  // saturates
  }
  if (!anyDigit) return 0;
  if (negative) number = -number;
  if (number < 0 || number >= (int64_t(1) << 31)) return 0;
  return static_cast<int32_t>(number);
}

bool ContentRangeStartsAt(const char* header, uint32_t rangeStart) {
  std::string value;
  if (!FieldValue(header, "Content-Range", &value)) return true;
  size_t unit = value.find_first_not_of(" \t");
  if (unit == std::string::npos) return false;
  std::string word = value.substr(unit, 5);
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (word != "bytes") return false;
  size_t first = value.find_first_not_of(" \t", unit + 5);
  if (first == std::string::npos) return false;
  size_t end = first;
  while (end < value.size() && std::isdigit(static_cast<unsigned char>(value[end]))) end++;
  if (end == first || end == value.size() || value[end] != '-') return false;
  std::string digits = value.substr(first, end - first);
  // Leading zeros go but the last digit stays: "007" becomes "7" and "000" becomes "0".
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  // The largest uint32_t has 10 digits, so a longer number can't equal rangeStart, and stoull
  // never gets one it would throw on.
  if (digits.size() > 10) return false;
  return std::stoull(digits) == rangeStart;
}

size_t HeaderCount(const uint8_t* data, size_t size) {
  size_t stored = 0;
  while (stored < size && stored < 1024) {
    // Counting the byte before the test includes the final LF in the result.
    stored++;
    if (stored >= 4 && std::memcmp(data + stored - 4, "\r\n\r\n", 4) == 0) break;
  }
  return stored;
}

std::string HostOf(const std::string& trimmedUrl) {
  // The host follows the first "http://" or "https://", whichever comes first.
  std::string rest = trimmedUrl;
  size_t plain = rest.find("http://"), secure = rest.find("https://");
  if (secure != std::string::npos && (plain == std::string::npos || secure < plain))
    rest.erase(0, secure + 8);
  else if (plain != std::string::npos)
    rest.erase(0, plain + 7);
  size_t slash = rest.find('/');
  if (slash == std::string::npos) return std::string();
  return rest.substr(0, slash);
}

}  // namespace fuzzref
