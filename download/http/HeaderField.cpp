#include "download/http/HeaderField.h"

#include <cstring>

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameName(const char* line, const char* name, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (Lower(line[i]) != Lower(name[i])) return false;
  }
  return true;
}

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// ASCII white space; no byte of a UTF-8 sequence is ASCII, so bytes can be looked at alone.
bool IsSpaceByte(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

const char* FindHeaderField(const char* header, const char* name) {
  size_t length = std::strlen(name);
  // Every line after the status line; a name counts only at a line's start, and only whole.
  for (const char* line = std::strstr(header, "\r\n"); line; line = std::strstr(line, "\r\n")) {
    line += 2;
    if (SameName(line, name, length) && line[length] == ':') return line + length + 1;
  }
  return nullptr;
}

std::string HeaderValue(const char* header, const char* name) {
  const char* value = FindHeaderField(header, name);
  if (!value) return std::string();
  const char* end = std::strstr(value, "\r\n");
  if (!end) end = value + std::strlen(value);
  while (value < end && IsSpaceOrTab(*value)) ++value;
  while (end > value && IsSpaceOrTab(end[-1])) --end;
  return std::string(value, end);
}

bool InTransferCoding(const char* header) {
  std::string coding = HeaderValue(header, "Transfer-Encoding");
  if (coding.size() != std::strlen("identity")) return !coding.empty();
  return !SameName(coding.c_str(), "identity", coding.size());
}

int64_t ContentLengthValue(const char* header) {
  const char* p = FindHeaderField(header, "Content-Length");
  if (!p) return -1;
  const char* lineEnd = std::strstr(p, "\r\n");
  const char* end = lineEnd ? lineEnd : p + std::strlen(p);
  while (p < end && IsSpaceByte(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // Counted in 64 bits and stopped once past 2^31, so a long digit run cannot wrap around
  // into a plausible length.
  int64_t value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    if (value < kLengthBeyond32Bits) value = value * 10 + (*p - '0');
  }
  if (negative) return -1;
  return value >= kLengthBeyond32Bits ? kLengthBeyond32Bits : value;
}

bool ContentRangeStartsAt(const char* header, uint32_t offset) {
  const char* p = FindHeaderField(header, "Content-Range");
  if (!p) return true;
  while (IsSpaceOrTab(*p)) ++p;
  if (!SameName(p, "bytes", 5)) return false;
  p += 5;
  while (IsSpaceOrTab(*p)) ++p;
  if (*p < '0' || *p > '9') return false;
  uint64_t first = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    first = first * 10 + uint64_t(*p - '0');
    if (first > 0xFFFFFFFFu) return false;
  }
  return *p == '-' && first == offset;
}
