// Straightforward re-statements of the parsing rules, written for clarity rather than speed,
// that the fuzz targets compare the product's parsers against.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzref {

// The value of the first header line (after the status line) whose name, in any letter case,
// is name followed by a colon: the rest of that line. False when there is none.
bool FieldValue(const char* header, const std::string& name, std::string* value);

// The Content-Length field's value as the engine must read it: white space, optional sign,
// digits; negative or 2^31 and above count as no length.
int32_t ContentLength(const char* header);

// Whether the first Content-Range field (in the text up to its first NUL) gives rangeStart as
// its first byte, written "bytes N-" (the unit in any case); a header without one passes.
bool ContentRangeStartsAt(const char* header, uint32_t rangeStart);

// How many bytes the one-byte-at-a-time header read stores for this reply: it stops after
// CR LF CR LF, at 1024 bytes, or when the data ends.
size_t HeaderCount(const uint8_t* data, size_t size);

// Host of a trimmed URL: after the first "http://" or "https://", the text before the first "/"; empty
// when what remains has no "/".
std::string HostOf(const std::string& trimmedUrl);

}  // namespace fuzzref
