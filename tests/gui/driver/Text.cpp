/*
 * Converts text between UTF-8 and UTF-16, decodes arguments, formats and parses numbers, and
 * writes to the standard handles. Arguments come in through DecodeArgument, which narrows them
 * first and then undoes the hex form. Output leaves through Print, PrintLine and PrintError, which
 * share WriteAll. The functions keep no state between calls.
 */
#include "tests/gui/driver/Text.h"

#include <cstdlib>
#include <cstdio>

namespace guidriver {

std::wstring Widen(const std::string& utf8) {
  // The conversion call treats a length of zero as an error, so empty text is answered first.
  // After that, one call measures and a second one fills; with an explicit length no terminator is
  // counted.
  if (utf8.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), nullptr, 0);
  std::wstring wide(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), &wide[0], n);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), nullptr, 0, nullptr,
                              nullptr);
  std::string utf8(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), &utf8[0], n, nullptr, nullptr);
  return utf8;
}

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string DecodeArgument(const std::wstring& argument) {
  std::string text = Narrow(argument);
  if (text.compare(0, 4, "hex:") != 0) return text;
  std::string bytes;
  // Two digits make one byte: "hex:c3a9" gives the bytes C3 A9, the UTF-8 form of é.
  for (size_t i = 4; i + 1 < text.size(); i += 2) {
    int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    // One character that is not a hex digit makes the whole argument plain text, returned with its
    // prefix.
    if (high < 0 || low < 0) return text;
    bytes += (char)(high * 16 + low);
  }
  return bytes;
}

std::string Quote(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

static void WriteAll(HANDLE handle, const std::string& text) {
  DWORD written = 0;
  WriteFile(handle, text.data(), (DWORD)text.size(), &written, nullptr);
}

void Print(const std::string& text) { WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), text); }
void PrintLine(const std::string& text) { Print(text + "\n"); }
void PrintError(const std::string& text) {
  WriteAll(GetStdHandle(STD_ERROR_HANDLE), "guidriver: " + text + "\n");
}

bool ParseNumber(const std::string& text, unsigned long long* value) {
  if (text.empty()) return false;
  const char* start = text.c_str();
  // The sign is taken off and applied afterwards, so "-1" becomes 64 set bits, which a caller's
  // cast to int or LPARAM turns back into -1.
  bool negative = *start == '-';
  char* end = nullptr;
  unsigned long long parsed = strtoull(negative ? start + 1 : start, &end, 0);
  // Trailing characters such as the "px" in "12px" reject the text, and the caller's value is left
  // untouched.
  if (*end != '\0') return false;
  *value = negative ? (unsigned long long)(-(long long)parsed) : parsed;
  return true;
}

std::string Hex(unsigned long long value) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "0x%llX", value);
  return buffer;
}

}  // namespace guidriver
