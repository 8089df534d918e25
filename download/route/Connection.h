// The connection table: one entry per connection, keyed by its handle (the socket's number),
// holding the socket, the stop flag it was made under, its chain of layers (Layer.h: plain,
// or with TLS over it) and the bytes a peek has read ahead. One lock guards the table; the
// entry itself is used by the connection's one owner thread, and other threads only raise its
// stop (ConnectionStop.h). The HTTP layer sends, receives, waits and closes through these
// functions and never asks which kind of connection it has.
//
// A handle the table does not hold (a test's own socket) is a plain socket to all of them.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "download/route/ConnectionStop.h"
#include "download/route/Layer.h"
#include "sys/Net.h"

const int kNoConnection = -1;

// Enters a socket in the table, under stop (may be null), with the socket itself as its only
// layer: an attempt to connect, which becomes the connection if it wins. False when the stop
// is raised already: the caller closes the socket with NetClose.
bool EnterConnection(int socket, StopFlag* stop);
// Puts a layer over the connection's chain: make is handed the chain so far, to go below it.
void AddLayer(int connection,
              const std::function<std::unique_ptr<Layer>(std::unique_ptr<Layer>)>& make);
// Where the connection's socket connected: the name it was asked for and the address that
// answered (for AddressMemory.h). PeerOf gives false when none was noted.
void NotePeer(int connection, const std::string& name, const sys::NetAddress& address);
bool PeerOf(int connection, std::string* name, sys::NetAddress* address);

// Sends up to length bytes: the count sent, or -1.
int ConnectionSend(int connection, const void* data, int length);
// Receives up to length bytes, those already read ahead first: the count, 0 once the peer
// has closed, -1 on an error.
int ConnectionReceive(int connection, void* data, int length);
// Up to length of the bytes the next receive gives, left for it; waits for some as a receive
// would. The count, 0 once the peer has closed, -1 on an error.
int ConnectionPeek(int connection, void* data, int length);
// Bytes held for the connection already, which a receive takes without touching the socket:
// a wait for the socket must not come before them.
int ConnectionPending(int connection);
// True once a receive on the connection would not block (data, the peer's close or an error)
// within ms; false when the time runs out or a stop is raised for the connection, which ends
// the wait at once where the stop's shutdown wakes it, and within 100 ms elsewhere.
bool WaitToReceive(int connection, unsigned ms);
// The one close: each layer ends its part (TLS its close_notify, best effort, unless a stop
// has shut the socket down), then the socket is closed and the entry goes.
void CloseConnection(int connection);
