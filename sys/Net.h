// Stream sockets for the HTTP client: BSD sockets natively, Windows Sockets 1.1 on Windows.
// A socket is an int; -1 means none. Every function here is safe to call from several threads.
#pragma once
#include <cstdint>

namespace sys {

const int kNoSocket = -1;

// Starts / releases the socket library (WSAStartup 1.1 on Windows; natively ignores SIGPIPE).
bool NetStartup();
void NetCleanup();

int NetOpenStream();                          // IPv4 TCP socket, or -1
bool NetSetTimeouts(int s, unsigned ms);      // send and receive time-outs
bool NetSetBlocking(int s, bool blocking);
// First IPv4 address of the host (a dotted address resolves to itself), in network order.
bool NetResolveIPv4(const char* host, uint32_t* address);
void NetConnectStart(int s, uint32_t address, int port);  // result not looked at
// How a connection attempt stands after waiting at most ms for it.
enum NetConnectState { NetConnectFailed = -1, NetConnectPending = 0, NetConnectDone = 1 };
NetConnectState NetWaitConnect(int s, unsigned ms);
// True when the attempt completed successfully within ms (writable and no pending error).
inline bool NetWaitConnected(int s, unsigned ms) {
  return NetWaitConnect(s, ms) == NetConnectDone;
}
int NetSend(int s, const void* data, int length);   // bytes sent, or -1
int NetRecv(int s, void* data, int length);         // bytes read, 0 when closed, -1 on error
int NetPeek(int s, void* data, int length);         // NetRecv's bytes, left in the socket
// True when a receive would not block within ms (data, the peer's close, or an error).
bool NetWaitReadable(int s, unsigned ms);
// Ends both directions of a connection without closing it; another thread blocked on it in a
// receive, send or connect wait returns at once.
void NetShutdown(int s);
void NetClose(int s);

// For test servers: a listening socket on 127.0.0.1 (port 0 picks one; *boundPort tells it).
int NetListenLoopback(int port, int backlog, int* boundPort);
int NetAccept(int listener);                  // blocking; -1 on error

}  // namespace sys
