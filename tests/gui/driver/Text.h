// Text helpers of the GUI test driver: the driver speaks UTF-8 on its command line and its
// output, and wide strings to Windows.
#pragma once
#include <windows.h>
#include <string>

namespace guidriver {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);
// Command-line arguments as UTF-8. Wine decodes a Unix command line with the locale's
// character set, so non-ASCII arguments arrive as "hex:" followed by their UTF-8 bytes in hex
// (tests/gui/lib.sh encodes them); such arguments are decoded here.
std::string DecodeArgument(const std::wstring& argument);
// Quotes a text for one output line: backslash, quote, CR and LF are escaped.
std::string Quote(const std::string& text);
// Writes UTF-8 bytes unchanged to the standard output (no code-page conversion).
void Print(const std::string& text);
void PrintLine(const std::string& text);
void PrintError(const std::string& text);

// Parses numbers written in decimal or 0x-hex; false when text is not a number.
bool ParseNumber(const std::string& text, unsigned long long* value);
std::string Hex(unsigned long long value);

}  // namespace guidriver
