// Whether two URLs (UTF-8) name the same item: letter case is ignored for ASCII letters; every
// other character is compared exactly (no byte of a UTF-8 sequence is ASCII).
#pragma once
#include <string>

bool SameUrl(const std::string& a, const std::string& b);
