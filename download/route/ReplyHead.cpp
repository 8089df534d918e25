#include "download/route/ReplyHead.h"

#include <cstring>

#include "download/route/Connection.h"
#include "sys/Files.h"

namespace {

bool EndsWithBlankLine(const char* head, int count) {
  return count >= 4 && std::memcmp(head + count - 4, "\r\n\r\n", 4) == 0;
}

// Of the `seen` bytes that follow the first `count`, how many belong to the head: up to and
// including the blank line's last byte, or all of them.
int BytesThroughBlankLine(const char* head, int count, int seen) {
  for (int end = count + 1; end <= count + seen; ++end) {
    if (EndsWithBlankLine(head, end)) return end - count;
  }
  return seen;
}

}  // namespace

int ReceiveHead(int connection, char* head, int limit, uint32_t deadlineMs) {
  int count = 0;
  uint32_t started = sys::TickCount();
  while (count < limit) {
    uint32_t elapsed = sys::TickCount() - started;
    if (elapsed >= deadlineMs) {
      count = 0;  // a head that takes this long is no answer, whatever it says so far
      break;
    }
    // Silence is waited out up to the deadline: on a congested line the reply may simply not
    // have had its turn yet. A peer that trickles the head cannot hold the read past it.
    if (!WaitToReceive(connection, deadlineMs - elapsed)) {
      if (StopRaisedFor(connection)) {
        count = 0;
        break;
      }
      continue;  // the deadline has come: the loop's check ends the read
    }
    // (A receive per byte took two system calls a byte: on a busy machine a 1 KiB header
    // could outlast the time limit.)
    int seen = ConnectionPeek(connection, head + count, limit - count);
    if (seen <= 0) break;  // closed or failed
    int take = BytesThroughBlankLine(head, count, seen);
    if (ConnectionReceive(connection, head + count, take) != take) break;
    count += take;
    if (EndsWithBlankLine(head, count)) break;
  }
  head[count] = '\0';
  return count;
}

int StatusNumber(const char* head) {
  if (std::strncmp(head, "HTTP/", 5) != 0) return 0;
  const char* space = std::strchr(head, ' ');
  if (!space) return 0;
  int number = 0;
  for (int i = 1; i <= 3; ++i) {
    char c = space[i];
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}
