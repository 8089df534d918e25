// Waking connections that another thread is blocked on. A connection is made under a stop
// flag; RaiseStop(flag) sets the flag and shuts down every connection made under it, so that
// a blocked connect wait, send or receive returns at once instead of waiting for the peer.
// The flag is part of the connection's entry in the connection table (Connection.h), whose
// lock the close takes too, so a socket number is never shut down after it has been closed
// and perhaps handed to another connection.
#pragma once
#include <atomic>
#include <cstdint>

using StopFlag = std::atomic<int32_t>;

// Puts the connection under another flag, as it changes owner. False when either its flag or
// the new one is already raised: the caller closes the connection.
bool MoveUnderStop(int connection, StopFlag* flag);
// Sets the flag, then shuts down every connection under it.
void RaiseStop(StopFlag* flag);
// True when the connection is under a flag that has been raised. A shutdown does not wake
// every wait on every system (a receive or select already blocked under Wine sits out its
// time-out, and a select after the shutdown never sees the socket end), so the waits come
// back here every 100 ms.
bool StopRaisedFor(int connection);
