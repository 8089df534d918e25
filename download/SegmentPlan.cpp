#include "download/SegmentPlan.h"

#include <cstdio>

#include "sys/Files.h"

void SegmentRange(uint32_t total, int count, int index, uint32_t* begin, uint32_t* end) {
  // Rounded down, the last range taking the rest: 10 in 3 gives 0-3, 3-6, 6-10. count must not be
  // 0.
  uint32_t chunk = total / uint32_t(count);
  *begin = uint32_t(index) * chunk;
  *end = index == count - 1 ? total : *begin + chunk;
}

std::string PartPath(const std::string& destinationPath, int index) {
  char suffix[16];
  snprintf(suffix, sizeof suffix, "_%d", index);
  return destinationPath + suffix;
}

std::string ClaimPath(const std::string& path) {
  std::string name = path;
  // A folder, or a file that cannot be removed, stays and the name grows.
  while (sys::PathExists(name)) {
    if (!sys::IsFolder(name) && sys::IsWritable(name) && sys::RemoveFile(name)) break;
    name += "_tmp";
  }
  return name;
}

std::string ClaimPart(const std::string& path, uint32_t rangeLength) {
  std::string name = path;
  while (sys::PathExists(name)) {
    if (!sys::IsFolder(name) && sys::IsWritable(name)) {
      int64_t size = sys::FileSize(name);
      if (size >= 0 && size <= int64_t(rangeLength)) break;  // a resume goes on from it
      if (sys::RemoveFile(name)) break;
    }
    name += "_tmp";
  }
  return name;
}

void RemovePartsBeyond(const std::string& destinationPath, int segmentCount) {
  for (int i = segmentCount; i < kMaxSegments; ++i) {
    std::string part = PartPath(destinationPath, i);
    if (sys::PathExists(part) && !sys::IsFolder(part)) sys::RemoveFile(part);
  }
}
