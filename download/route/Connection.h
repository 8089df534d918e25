// What a connection handle stands for: a socket alone, or a socket with a TLS session over it.
// The HTTP layer sends, receives, waits and closes through these functions and never asks
// which kind it has. The handle is the socket's number, so the stop list (ConnectionStop.h)
// shuts a TLS connection down like any other; a TLS connection is one the table below holds.
// A connection is used by one thread at a time; a stop from another thread only shuts its
// socket down.
#pragma once
#include <string>

#include "sys/Tls.h"

// Runs the TLS handshake on a connected plain connection (the host name for SNI and the
// certificate check); from then on every call below goes through the session. On failure the
// connection stays plain and open, for its owner to close.
sys::TlsResult StartTls(int connection, const std::string& hostName, unsigned deadlineMs);
// Sends up to length bytes: the count sent, or -1.
int ConnectionSend(int connection, const void* data, int length);
// Receives up to length bytes, those already held for the connection first: the count, 0
// once the peer has closed, -1 on an error.
int ConnectionReceive(int connection, void* data, int length);
// Up to length of the bytes the next receive gives, left for it; waits for some as a receive
// would. The count, 0 once the peer has closed, -1 on an error.
int ConnectionPeek(int connection, void* data, int length);
// Bytes held for the connection already, which a receive takes without touching the socket:
// a wait for the socket must not come before them.
int ConnectionBuffered(int connection);
// Ends the TLS session, if any (close_notify, best effort, unless a stop has shut the socket
// down), then closes the socket (CloseListed).
void CloseConnectionSocket(int connection);
