// The program's own text is UTF-8. The system counts paths in UTF-16 units, and a request
// path goes out in the byte form that the program has always sent.
#pragma once
#include <cstddef>
#include <string>

// UTF-16 units of the text: one per character below U+10000, two above. A byte that starts no
// character counts as one (it becomes U+FFFD on the way to the system).
size_t Utf16Length(const std::string& utf8);

// The longest start of the text that takes at most `units` UTF-16 units and ends between two
// characters.
std::string Utf16Prefix(const std::string& utf8, size_t units);

// The bytes of a request path: ASCII unchanged; every other character below U+10000 in three
// bytes (the form of its UTF-16 unit, so U+00B7 goes out as E0 82 B7, as AnsiToUtf8 writes
// it); characters above in their four UTF-8 bytes; a byte that starts no character as EF BF BD.
std::string RequestPathBytes(const std::string& utf8);
