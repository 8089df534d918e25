// BSD sockets behind sys/Net.h.
#include "sys/Net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace sys {

bool NetStartup() {
  // A peer that closes while we send must give an error, not end the process.
  signal(SIGPIPE, SIG_IGN);
  return true;
}

void NetCleanup() {}

// The time is split into seconds and microseconds: 2500 ms becomes 2 s and 500000 us. A value of 0
// means no time-out. The receive option is set even when the send option failed, and the result is
// true only when both were accepted.
bool NetSetTimeouts(int s, unsigned ms) {
  timeval tv;
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  bool ok = setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
  return setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 && ok;
}

bool NetSetReceiveTimeout(int s, unsigned ms) {
  timeval tv;
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

bool NetSetNoDelay(int s) {
  int on = 1;
  return setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

bool NetSetBlocking(int s, bool blocking) {
  // The present flags are read first so that only O_NONBLOCK changes and the others stay as they
  // were.
  int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0) return false;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(s, F_SETFL, flags) == 0;
}

int NetOpenStreamFor(const NetAddress& address) {
  return socket(address.family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
}

void NetConnectStartTo(int s, const NetAddress& address) {
  (void)connect(s, reinterpret_cast<const sockaddr*>(address.data),
                static_cast<socklen_t>(address.length));
}

NetConnectState NetWaitConnect(int s, unsigned ms) {
  NetConnectState state = NetConnectPending;
  NetWaitConnectAny(&s, 1, ms, &state);
  return state;
}

// One poll covers all the attempts, and each state is then worked out from its own entry. With
// three sockets of which the second is refused, the result is pending, failed, pending. The states
// array needs room for count values.
void NetWaitConnectAny(const int* sockets, int count, unsigned ms, NetConnectState* states) {
  std::vector<pollfd> waits(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    waits[i].fd = sockets[i];
    waits[i].events = POLLOUT;
    waits[i].revents = 0;
  }
  int ready = poll(waits.data(), static_cast<nfds_t>(count), static_cast<int>(ms));
  for (int i = 0; i < count; ++i) {
    // When poll itself fails, the revents fields say nothing, so every attempt is reported as
    // failed.
    if (ready < 0) {
      states[i] = NetConnectFailed;
      continue;
    }
    if (waits[i].revents == 0) {
      states[i] = NetConnectPending;
      continue;
    }
    // A refused attempt wakes poll too, so an event alone does not mean connected. SO_ERROR holds
    // the outcome of the attempt, 0 for success, and reading it clears it.
    int error = 0;
    socklen_t length = sizeof error;
    bool ok = getsockopt(sockets[i], SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 &&
              (waits[i].revents & POLLOUT);
    states[i] = ok ? NetConnectDone : NetConnectFailed;
  }
}

// The count sent may be smaller than length, so a caller with more to send goes on from there.
// MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE on this call.
int NetSend(int s, const void* data, int length) {
  ssize_t n = send(s, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  return n < 0 ? -1 : static_cast<int>(n);
}

int NetRecv(int s, void* data, int length) {
  ssize_t n = recv(s, data, static_cast<size_t>(length), 0);
  return n < 0 ? -1 : static_cast<int>(n);
}

int NetPeek(int s, void* data, int length) {
  ssize_t n = recv(s, data, static_cast<size_t>(length), MSG_PEEK);
  return n < 0 ? -1 : static_cast<int>(n);
}

bool NetWaitReadable(int s, unsigned ms) {
  pollfd p;
  p.fd = s;
  p.events = POLLIN;
  p.revents = 0;
  // Poll reports a hang-up or an error even though only POLLIN was asked for, so those count as
  // readable as well. A time-out gives 0 and a failure -1, both false.
  return poll(&p, 1, static_cast<int>(ms)) == 1;
}

// The descriptor stays open, so its number cannot be given to another socket while a thread still
// uses it. NetClose is still needed afterwards.
void NetShutdown(int s) {
  if (s >= 0) shutdown(s, SHUT_RDWR);
}

void NetClose(int s) {
  if (s >= 0) close(s);
}

int NetListenLoopback(int port, int backlog, int* boundPort) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in at;
  std::memset(&at, 0, sizeof at);
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof at;
  if (bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(s, backlog) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
    close(s);
    return -1;
  }
  if (boundPort) *boundPort = ntohs(at.sin_port);
  return s;
}

int NetAccept(int listener) {
  int s = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  return s < 0 ? -1 : s;
}

}  // namespace sys
