// Whether two URLs name the same item: letter case is ignored for single-byte characters, and
// a double-byte character of the local code page is compared whole (its second byte may look
// like a letter but is not one).
#pragma once
#include <string>

bool SameUrl(const std::string& a, const std::string& b);
