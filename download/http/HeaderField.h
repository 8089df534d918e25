// Reading the fields of a response header. A field is a whole line: its name at the line's
// start, in any letter case (proxies and CDNs that translate from HTTP/2 send names in lower
// case), then a colon. Text inside another field's value never counts, so
// "X-Note: Content-Length: 1000" gives no Content-Length.
#pragma once
#include <cstdint>
#include <string>

// Where the value of the first field called name (without its colon) begins, just past the
// colon; null when the header has no such line. Only the lines after the status line count.
const char* FindHeaderField(const char* header, const char* name);
// The value of the first field called name, cut at its line's end, spaces and tabs trimmed;
// empty when the header has no such line.
std::string HeaderValue(const char* header, const char* name);
// True when the reply's body comes in a transfer coding (chunked, say) rather than as the
// bytes themselves: such a body is no file and no range of one.
bool InTransferCoding(const char* header);

// The number "Content-Length:" gives: -1 when absent or negative, kLengthBeyond32Bits for
// 2^31 and above, else the number.
const int64_t kLengthBeyond32Bits = int64_t(1) << 31;
int64_t ContentLengthValue(const char* header);
// True when the header has no "Content-Range:" or its first byte is offset.
bool ContentRangeStartsAt(const char* header, uint32_t offset);
