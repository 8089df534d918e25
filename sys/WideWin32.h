// The program's texts and paths are UTF-8 inside; the system's wide (UTF-16) calls take and
// give them through these two conversions. Windows only.
#pragma once
#include <string>

namespace sys {

// A sequence that is not UTF-8 becomes U+FFFD, one for each byte that cannot start a character.
std::wstring Wide(const std::string& utf8);
// A lone surrogate becomes U+FFFD. length -1: up to the terminating NUL.
std::string Utf8(const wchar_t* wide, int length = -1);
inline std::string Utf8(const std::wstring& wide) {
  return Utf8(wide.c_str(), static_cast<int>(wide.size()));
}

}  // namespace sys
