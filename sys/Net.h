// Stream sockets for the HTTP client: BSD sockets natively, Windows Sockets 2.2 on Windows.
// A socket is an int; -1 means none. Every function here is safe to call from several threads.
#pragma once
#include <cstdint>
#include <vector>

namespace sys {

const int kNoSocket = -1;

// One address of a host, IPv4 or IPv6, with its port: a socket address as the system holds it.
struct NetAddress {
  int family = 0;
  int length = 0;                // bytes of data in use
  unsigned char data[28] = {0};  // room for an IPv6 socket address, the larger one
};

// Starts / releases the socket library (WSAStartup 2.2 on Windows, which name resolution of any
// family and IPv6 sockets need; natively ignores SIGPIPE).
bool NetStartup();
void NetCleanup();

bool NetSetTimeouts(int s, unsigned ms);      // send and receive time-outs
bool NetSetReceiveTimeout(int s, unsigned ms);  // the receive time-out alone
bool NetSetBlocking(int s, bool blocking);
// Sends each write at once instead of holding a small one until the peer acknowledges the last.
bool NetSetNoDelay(int s);
// Every TCP address of the host, of any family, in the order the system gives them (a numeric
// address of either family resolves to itself alone). Empty when the name does not resolve.
// The same on every system (NetResolve.cpp).
std::vector<NetAddress> NetResolve(const char* host, int port);
int NetOpenStreamFor(const NetAddress& address);  // TCP socket of the address's family, or -1
void NetConnectStartTo(int s, const NetAddress& address);  // result not looked at
// How a connection attempt stands after waiting at most ms for it.
enum NetConnectState { NetConnectFailed = -1, NetConnectPending = 0, NetConnectDone = 1 };
NetConnectState NetWaitConnect(int s, unsigned ms);
// Waits at most ms for any of count attempts to complete or fail; states[i] tells how each
// stands then. Returns as soon as one of them is no longer pending.
void NetWaitConnectAny(const int* sockets, int count, unsigned ms, NetConnectState* states);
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
