/*
 * Splits a length into byte ranges and derives file names on disk.
 */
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
