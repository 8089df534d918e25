// Local (ANSI code page) text to UTF-8 for request paths. Every byte of 0x80 or above starts a
// two-byte character, and every non-ASCII character comes out as three bytes.
#pragma once
#include <string>

void AnsiToUtf8(std::string& output, const char* input, int length);
