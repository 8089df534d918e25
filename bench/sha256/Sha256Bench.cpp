// SHA-256 benchmark: the digest of one file (the 14 MB package of the download benchmark),
// by our own implementation and by FileSha256, the one the job uses (on Windows the system's
// BCrypt provider, natively ours again). Each is run
// five times from a file the system has already cached; prints the median of each in ms.
// A benchmark, not a test: nothing is asserted, but the two digests must agree.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "download/trust/FileDigest.h"
#include "download/trust/Sha256.h"
#include "sys/Files.h"

namespace {

const int kRounds = 5;

template <typename Digest>
double MedianMs(Digest digest, std::string* result) {
  std::vector<double> times;
  for (int i = 0; i < kRounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    *result = digest();
    auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[kRounds / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sha256_bench FILE\n");
    return 2;
  }
  const std::string path = argv[1];
  std::string ours, system;
  double oursMs = MedianMs([&] { return Sha256::OfFile(path); }, &ours);
  // Read through a hold on the file, as the job's check reads it.
  sys::FileHold held;
  if (!held.Acquire(path)) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return 1;
  }
  double systemMs = MedianMs([&] { return FileSha256(held); }, &system);
  std::printf("ours %.1f ms, FileSha256 %.1f ms\n", oursMs, systemMs);
  if (ours.empty() || ours != system) {
    std::printf("digests differ: %s %s\n", ours.c_str(), system.c_str());
    return 1;
  }
  std::printf("%s\n", ours.c_str());
  return 0;
}
