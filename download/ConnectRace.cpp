#include "download/ConnectRace.h"

#include "download/HttpClient.h"
#include "sys/Files.h"

namespace {

// Waits are cut into slices this long, so a stop that does not wake the wait still ends it soon.
const unsigned kStopCheckMs = 20;

unsigned Smaller(unsigned a, unsigned b) { return a < b ? a : b; }

// A socket for the address with its connection under way, or -1.
int StartAttempt(const sys::NetAddress& address, StopFlag* stop) {
  int s = sys::NetOpenStreamFor(address);
  if (s == sys::kNoSocket) return kNoConnection;
  if (stop && !ListUnderStop(s, stop)) {
    sys::NetClose(s);
    return kNoConnection;
  }
  // Without the time-outs the connection still works, only unbounded: not a reason to fail.
  (void)sys::NetSetTimeouts(s, kSocketTimeoutMs);
  if (!sys::NetSetBlocking(s, false)) {
    CloseConnection(s);
    return kNoConnection;
  }
  sys::NetConnectStartTo(s, address);
  return s;
}

// Takes the attempts that have ended out of pending: the failed ones are closed, and the first
// one that connected is returned (-1 when none has yet).
int TakeFinished(std::vector<int>& pending, const std::vector<sys::NetConnectState>& states) {
  int winner = kNoConnection;
  std::vector<int> still;
  for (size_t i = 0; i < pending.size(); ++i) {
    if (states[i] == sys::NetConnectDone && winner == kNoConnection)
      winner = pending[i];
    else if (states[i] == sys::NetConnectPending || states[i] == sys::NetConnectDone)
      still.push_back(pending[i]);
    else
      CloseConnection(pending[i]);
  }
  pending.swap(still);
  return winner;
}

}  // namespace

int ConnectFirst(const std::vector<sys::NetAddress>& addresses, StopFlag* stop) {
  uint32_t started = sys::TickCount();
  uint32_t lastStart = started;
  size_t next = 0;
  std::vector<int> pending;
  int winner = kNoConnection;
  for (;;) {
    if (stop && stop->load()) break;
    uint32_t spent = sys::TickCount() - started;
    if (spent >= kConnectLimitMs) break;
    uint32_t sinceLast = sys::TickCount() - lastStart;
    if (next < addresses.size() && (pending.empty() || sinceLast >= kNextAttemptMs)) {
      lastStart = sys::TickCount();
      int s = StartAttempt(addresses[next++], stop);
      if (s != kNoConnection) pending.push_back(s);
      continue;
    }
    if (pending.empty()) break;  // every address has been tried, and every attempt failed
    unsigned wait = Smaller(kStopCheckMs, kConnectLimitMs - spent);
    if (next < addresses.size()) wait = Smaller(wait, kNextAttemptMs - sinceLast);
    std::vector<sys::NetConnectState> states(pending.size(), sys::NetConnectPending);
    sys::NetWaitConnectAny(pending.data(), static_cast<int>(pending.size()), wait, states.data());
    winner = TakeFinished(pending, states);
    if (winner != kNoConnection) break;
  }
  for (int loser : pending) CloseConnection(loser);
  if (winner != kNoConnection && stop && stop->load()) {
    CloseConnection(winner);
    winner = kNoConnection;
  }
  return winner;
}
