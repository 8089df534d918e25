// Windows Sockets 2.2 behind sys/Net.h, from ws2_32.dll (which, unlike wsock32.dll, the system
// always takes from its own folder). Version 2.2 brings getaddrinfo and IPv6 sockets.
#include "sys/Net.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <string>

namespace sys {

// WSAStartup can succeed with a lower version than the one asked for, so the version it reports is
// checked as well. After false the library is not held; NetCleanup belongs only to a start that
// returned true.
bool NetStartup() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  // A library that cannot give version 2.2 is released at once.
  if (LOBYTE(data.wVersion) != 2 || HIBYTE(data.wVersion) != 2) {
    WSACleanup();
    return false;
  }
  return true;
}

void NetCleanup() { WSACleanup(); }

// Windows takes these time-outs as a DWORD of milliseconds, not as a timeval, so the value needs
// no splitting. Both options are tried, and the result is true only when both were accepted.
bool NetSetTimeouts(int s, unsigned ms) {
  DWORD value = ms;
  const char* raw = reinterpret_cast<const char*>(&value);
  bool ok = setsockopt(static_cast<SOCKET>(s), SOL_SOCKET, SO_SNDTIMEO, raw, sizeof value) == 0;
  return setsockopt(static_cast<SOCKET>(s), SOL_SOCKET, SO_RCVTIMEO, raw, sizeof value) == 0 && ok;
}

bool NetSetReceiveTimeout(int s, unsigned ms) {
  DWORD value = ms;
  const char* raw = reinterpret_cast<const char*>(&value);
  return setsockopt(static_cast<SOCKET>(s), SOL_SOCKET, SO_RCVTIMEO, raw, sizeof value) == 0;
}

bool NetSetNoDelay(int s) {
  BOOL on = TRUE;
  const char* raw = reinterpret_cast<const char*>(&on);
  return setsockopt(static_cast<SOCKET>(s), IPPROTO_TCP, TCP_NODELAY, raw, sizeof on) == 0;
}

bool NetSetBlocking(int s, bool blocking) {
  // FIONBIO switches non-blocking mode on with a value other than 0, hence the inversion.
  u_long nonBlocking = blocking ? 0 : 1;
  return ioctlsocket(static_cast<SOCKET>(s), FIONBIO, &nonBlocking) == 0;
}

int NetOpenStreamFor(const NetAddress& address) {
  SOCKET s = socket(address.family, SOCK_STREAM, IPPROTO_TCP);
  return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}

// The record already holds a complete socket address with the port in it, so its bytes go to
// connect as they are, with the length the resolver gave.
void NetConnectStartTo(int s, const NetAddress& address) {
  (void)connect(static_cast<SOCKET>(s), reinterpret_cast<const sockaddr*>(address.data),
                address.length);
}

NetConnectState NetWaitConnect(int s, unsigned ms) {
  NetConnectState state = NetConnectPending;
  NetWaitConnectAny(&s, 1, ms, &state);
  return state;
}

// One select watches all the attempts through two sets. On return each set holds only the sockets
// that are ready in it, so after a time-out both are empty and the attempts read as pending.
void NetWaitConnectAny(const int* sockets, int count, unsigned ms, NetConnectState* states) {
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  // A set has room for FD_SETSIZE sockets. Attempts beyond that are not watched and are reported
  // as pending below, unless select itself fails.
  for (int i = 0; i < count && i < FD_SETSIZE; ++i) {
    FD_SET(static_cast<SOCKET>(sockets[i]), &writable);
    FD_SET(static_cast<SOCKET>(sockets[i]), &failed);
  }
  timeval limit;
  limit.tv_sec = ms / 1000;
  limit.tv_usec = (ms % 1000) * 1000;
  // A refused attempt shows in the exception set; only a writable socket has connected.
  int ready = select(0, nullptr, &writable, &failed, &limit);
  for (int i = 0; i < count; ++i) {
    SOCKET s = static_cast<SOCKET>(sockets[i]);
    // After a failed select the sets mean nothing, so that case is settled before they are looked
    // at. The exception set is then tested ahead of the writable one, so a socket found in both
    // counts as failed.
    if (ready < 0 || i >= FD_SETSIZE) {
      states[i] = ready < 0 ? NetConnectFailed : NetConnectPending;
    } else if (FD_ISSET(s, &failed)) {
      states[i] = NetConnectFailed;
    } else {
      states[i] = FD_ISSET(s, &writable) ? NetConnectDone : NetConnectPending;
    }
  }
}

// On a non-blocking socket fewer bytes than length may be taken; the caller continues from the
// count returned.
int NetSend(int s, const void* data, int length) {
  int n = send(static_cast<SOCKET>(s), static_cast<const char*>(data), length, 0);
  return n == SOCKET_ERROR ? -1 : n;
}

int NetRecv(int s, void* data, int length) {
  int n = recv(static_cast<SOCKET>(s), static_cast<char*>(data), length, 0);
  return n == SOCKET_ERROR ? -1 : n;
}

int NetPeek(int s, void* data, int length) {
  int n = recv(static_cast<SOCKET>(s), static_cast<char*>(data), length, MSG_PEEK);
  return n == SOCKET_ERROR ? -1 : n;
}

bool NetWaitReadable(int s, unsigned ms) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(static_cast<SOCKET>(s), &readable);
  timeval limit;
  limit.tv_sec = ms / 1000;
  limit.tv_usec = (ms % 1000) * 1000;
  // A time-out gives 0 and an error a negative value, so both read as not readable. Data or the
  // peer's close makes the socket readable.
  return select(0, &readable, nullptr, nullptr, &limit) > 0;
}

// The handle remains valid after this, so a thread still blocked on it does not find it reused for
// another socket. NetClose releases it.
void NetShutdown(int s) {
  if (s != -1) shutdown(static_cast<SOCKET>(s), 2);  // both directions (SD_BOTH)
}

void NetClose(int s) {
  if (s != -1) closesocket(static_cast<SOCKET>(s));
}

int NetListenLoopback(int port, int backlog, int* boundPort) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return -1;
  sockaddr_in at;
  std::memset(&at, 0, sizeof at);
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<u_short>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof at;
  // getsockname replaces the requested address with the bound one: a request for port 0 comes back
  // with the port chosen by the system. A failure at any step closes the socket before returning.
  if (bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(s, backlog) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
    closesocket(s);
    return -1;
  }
  if (boundPort) *boundPort = ntohs(at.sin_port);
  return static_cast<int>(s);
}

// The peer's address is not asked for. The new socket is separate from the listener and the caller
// closes it with NetClose.
int NetAccept(int listener) {
  SOCKET s = accept(static_cast<SOCKET>(listener), nullptr, nullptr);
  return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}

}  // namespace sys
