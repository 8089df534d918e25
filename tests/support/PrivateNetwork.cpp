#include "tests/support/PrivateNetwork.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The kernel's list of this namespace's interfaces; under Wine the Linux root is drive Z:.
#ifdef _WIN32
const char kInterfaceList[] = "Z:\\proc\\net\\dev";
#else
const char kInterfaceList[] = "/proc/net/dev";
#endif

}  // namespace

bool OnlyLoopbackNetwork() {
  FILE* file = std::fopen(kInterfaceList, "r");
  if (!file) return false;
  char line[512];
  int interfaces = 0;
  bool onlyLoopback = true;
  // Two heading lines, then one "name: counters..." line per interface.
  for (int number = 0; std::fgets(line, sizeof line, file); ++number) {
    if (number < 2) continue;
    std::string text(line);
    size_t colon = text.find(':');
    if (colon == std::string::npos) continue;
    size_t begin = text.find_first_not_of(' ');
    ++interfaces;
    if (text.substr(begin, colon - begin) != "lo") onlyLoopback = false;
  }
  std::fclose(file);
  return interfaces > 0 && onlyLoopback;
}
