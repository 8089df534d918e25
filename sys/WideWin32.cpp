/*
 * Each conversion calls the system twice, first without a buffer to learn the length, then to fill
 * a string of that size; empty input or a failed first call gives an empty string.
 */
#include "sys/WideWin32.h"

#include <windows.h>

namespace sys {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, &wide[0], n);
  return wide;
}

std::string Utf8(const wchar_t* wide, int length) {
  if (!wide) return std::string();
  // wcslen leaves the NUL out; passing -1 on would count it into n and the result.
  if (length < 0) length = static_cast<int>(wcslen(wide));
  if (length == 0) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, length, &utf8[0], n, nullptr, nullptr);
  return utf8;
}

}  // namespace sys
