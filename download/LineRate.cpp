#include "download/LineRate.h"

void LineRate::Begin(uint32_t now, uint32_t received) {
  WindowStart = now;
  WindowBytes = received;
  LastBytes = received;
  Rate = -1;
}

void LineRate::Note(uint32_t now, uint32_t received) {
  if (received < LastBytes) {
    Begin(now, received);
    return;
  }
  LastBytes = received;
  uint32_t elapsed = now - WindowStart;
  if (elapsed < kWindowMs) return;
  Rate = int64_t(received - WindowBytes) * 1000 / elapsed;
  WindowStart = now;
  WindowBytes = received;
}
