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

// The part file of a range of rangeLength bytes, for a file begun anew. A part left under the
// name (by a stop, a pause or a crash of an earlier run) is kept when it can serve a resume: a
// writable file no longer than the range, from whose size the segment's worker goes on. Any
// other leftover is claimed as ClaimPath does: deleted, or "_tmp" appended. Whether the bytes
// kept are this file's is for the check after the merge to say.
std::string ClaimPart(const std::string& path, uint32_t rangeLength);

// Deletes the parts that a file cut in more segments left beyond the first segmentCount: they
// have no range in this file.
void RemovePartsBeyond(const std::string& destinationPath, int segmentCount);
