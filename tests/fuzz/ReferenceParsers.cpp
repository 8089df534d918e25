/*
 * Computes the expected answers for header and URL parsing by searching the text step by step,
 * mostly on a std::string copy. The functions are independent of one another and keep no state.
 * The two header-field readers take NUL-terminated text, while HeaderCount takes a pointer and a
 * length and so counts a NUL like any other byte.
 */
#include "tests/fuzz/ReferenceParsers.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace fuzzref {

// A missing header, a value without digits and a value out of range all give 0, the same as a real
// length of 0.
int32_t ContentLength(const char* header) {
  const char* found = std::strstr(header, "Content-Length:");
  if (!found) return 0;
  std::string value(found + std::strlen("Content-Length:"));
  size_t lineEnd = value.find("\r\n");
  if (lineEnd != std::string::npos) value.resize(lineEnd);
  size_t i = 0;
  while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) i++;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  int64_t number = 0;
  bool anyDigit = false;
  for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); i++) {
    anyDigit = true;
    // Growth stops once the number reaches 2^40, so a long run of digits cannot overflow int64_t,
    // and the result is still far above the 2^31 limit tested below.
    if (number < (int64_t(1) << 40)) number = number * 10 + (value[i] - '0');  // saturates
  }
  if (!anyDigit) return 0;
  if (negative) number = -number;
  if (number < 0 || number >= (int64_t(1) << 31)) return 0;
  return static_cast<int32_t>(number);
}

bool ContentRangeStartsAt(const char* header, uint32_t rangeStart) {
  const char* found = std::strstr(header, "Content-Range:");
  if (!found) return true;
  std::string value(found + std::strlen("Content-Range:"));
  size_t unit = value.find_first_not_of(" \t");
  if (unit == std::string::npos || value.compare(unit, 5, "bytes") != 0) return false;
  size_t first = value.find_first_not_of(" \t", unit + 5);
  if (first == std::string::npos) return false;
  size_t end = first;
  while (end < value.size() && std::isdigit(static_cast<unsigned char>(value[end]))) end++;
  if (end == first || end == value.size() || value[end] != '-') return false;
  std::string digits = value.substr(first, end - first);
  // Leading zeros go, but one digit stays: "007" becomes "7", and for "000" the search gives npos,
  // so min picks 2 and leaves "0".
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  // Ten digits are enough for 4294967295, the largest uint32_t, and keep std::stoull from throwing
  // on overflow.
  if (digits.size() > 10) return false;
  return std::stoull(digits) == rangeStart;
}

size_t HeaderCount(const uint8_t* data, size_t size) {
  size_t stored = 0;
  while (stored < size && stored < 1024) {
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
