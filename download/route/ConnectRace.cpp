#include "download/route/ConnectRace.h"

#include "download/route/Connection.h"
#include "sys/Files.h"

namespace {

// Waits are cut into slices this long, so a stop that does not wake the wait still ends it soon.
const unsigned kStopCheckMs = 20;

unsigned Smaller(unsigned a, unsigned b) { return a < b ? a : b; }

// A socket for the address with its connection under way, or -1.
int StartAttempt(const sys::NetAddress& address, StopFlag* stop) {
  int s = sys::NetOpenStreamFor(address);
  if (s == sys::kNoSocket) return sys::kNoSocket;
  if (!EnterConnection(s, stop)) {
    sys::NetClose(s);
    return sys::kNoSocket;
  }
  if (!sys::NetSetBlocking(s, false)) {
    CloseConnection(s);
    return sys::kNoSocket;
  }
  sys::NetConnectStartTo(s, address);
  return s;
}

struct Attempt {
  int Socket;
  size_t Address;  // its index in the addresses raced
};

// Takes the attempts that have ended out of pending: the failed ones are closed, and the first
// one that connected is returned (Socket -1 when none has yet).
Attempt TakeFinished(std::vector<Attempt>& pending,
                     const std::vector<sys::NetConnectState>& states) {
  Attempt winner{sys::kNoSocket, 0};
  std::vector<Attempt> still;
  for (size_t i = 0; i < pending.size(); ++i) {
    if (states[i] == sys::NetConnectDone && winner.Socket == sys::kNoSocket)
      winner = pending[i];
    else if (states[i] == sys::NetConnectPending || states[i] == sys::NetConnectDone)
      still.push_back(pending[i]);
    else
      CloseConnection(pending[i].Socket);
  }
  pending.swap(still);
  return winner;
}

}  // namespace

int ConnectFirst(const std::vector<sys::NetAddress>& addresses, unsigned limitMs, StopFlag* stop,
                 size_t* winnerIndex) {
  uint32_t started = sys::TickCount();
  uint32_t lastStart = started;
  size_t next = 0;
  std::vector<Attempt> pending;
  Attempt winner{sys::kNoSocket, 0};
  for (;;) {
    if (stop && stop->load()) break;
    uint32_t spent = sys::TickCount() - started;
    if (spent >= limitMs) break;
    uint32_t sinceLast = sys::TickCount() - lastStart;
    if (next < addresses.size() && (pending.empty() || sinceLast >= kNextAttemptMs)) {
      lastStart = sys::TickCount();
      int s = StartAttempt(addresses[next], stop);
      if (s != sys::kNoSocket) pending.push_back({s, next});
      ++next;
      continue;
    }
    if (pending.empty()) break;  // every address has been tried, and every attempt failed
    unsigned wait = Smaller(kStopCheckMs, limitMs - spent);
    if (next < addresses.size()) wait = Smaller(wait, kNextAttemptMs - sinceLast);
    std::vector<int> sockets;
    for (const Attempt& attempt : pending) sockets.push_back(attempt.Socket);
    std::vector<sys::NetConnectState> states(pending.size(), sys::NetConnectPending);
    sys::NetWaitConnectAny(sockets.data(), static_cast<int>(sockets.size()), wait, states.data());
    winner = TakeFinished(pending, states);
    if (winner.Socket != sys::kNoSocket) break;
  }
  for (const Attempt& loser : pending) CloseConnection(loser.Socket);
  if (winner.Socket != sys::kNoSocket && stop && stop->load()) {
    CloseConnection(winner.Socket);
    winner.Socket = sys::kNoSocket;
  }
  if (winnerIndex) *winnerIndex = winner.Address;
  return winner.Socket;
}
