// Waking connections that another thread is blocked on. A connection can be opened under a
// stop flag; RaiseStop(flag) sets the flag and shuts down every connection opened under it, so
// that a blocked connect wait, send or receive returns at once instead of waiting for the
// peer. Connections are closed through here as well, under the same lock, so a socket number
// is never shut down after it has been closed and perhaps handed to another connection.
#pragma once
#include <atomic>
#include <cstdint>

using StopFlag = std::atomic<int32_t>;

// Lists the socket under the flag. False when the flag is already raised: the caller closes
// the socket and gives up.
bool ListUnderStop(int socket, StopFlag* flag);
// Lists the socket under another flag, as a connection changes owner. False when either its
// flag or the new one is already raised: the caller closes the socket.
bool MoveUnderStop(int socket, StopFlag* flag);
// Closes the socket and forgets it, whether it was listed or not.
void CloseListed(int socket);
// Sets the flag, then shuts down every socket listed under it.
void RaiseStop(StopFlag* flag);
// True when the socket is listed under a flag that has been raised. A shutdown does not wake
// every wait on every system (a receive or select already blocked under Wine sits out its
// time-out, and a select after the shutdown never sees the socket end), so the waits of the
// HTTP client come back here every 100 ms.
bool StopRaisedFor(int socket);
