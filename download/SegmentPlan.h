// How a file is cut into segments, and where the parts and the downloaded file may live.
#pragma once
#include <cstdint>
#include <string>

const int kMaxSegments = 50;

// The byte range [begin, end) of segment index among count segments of a file of total bytes:
// equal chunks of total / count bytes, the last one also taking the remainder. When the file
// is shorter than count, every segment but the last gets an empty range.
void SegmentRange(uint32_t total, int count, int index, uint32_t* begin, uint32_t* end);

// The part file of segment index: the destination path, an underscore and the index.
std::string PartPath(const std::string& destinationPath, int index);

// A name that no file occupies: while a file of that name exists, it is deleted when it is
// writable and the deletion works; otherwise "_tmp" is appended and the longer name is looked
// at the same way. A folder of that name counts as undeletable.
std::string ClaimPath(const std::string& path);
