#include "download/SlowLine.h"

#include "download/LineRate.h"

bool LineTooSlowFor(int64_t rate, int connections, const std::vector<int64_t>& lacking) {
  int64_t least = kLeastBytesPerConnection * connections;
  if (rate < 0 || rate >= least) return false;
  int64_t lackingAll = 0;
  for (int64_t bytes : lacking) lackingAll += bytes;
  return lackingAll >= least * LineRate::kWindowMs / 1000;
}

int NearlyDone(int64_t rate, const std::vector<int64_t>& lacking) {
  if (rate <= 0) return 0;
  int nearlyDone = 0;
  for (int64_t bytes : lacking) nearlyDone += bytes * 1000 <= rate * kOverlapMs ? 1 : 0;
  return nearlyDone;
}

bool LineTakesOneMore(int64_t rate, int atOnce) {
  return rate >= 2 * kLeastBytesPerConnection * (atOnce + 1);
}
