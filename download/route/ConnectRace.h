// Connecting to a host that has several addresses (IPv6 and IPv4, or several of one family):
// the addresses are tried in the order given, the next one started kNextAttemptMs after the
// last if nothing has connected yet, or at once when every attempt so far has failed. The
// first attempt to connect wins and the others are closed, so an address that drops packets
// costs a quarter of a second, not the whole connect limit.
#pragma once
#include <cstddef>
#include <vector>

#include "download/route/ConnectionStop.h"
#include "sys/Net.h"

const unsigned kNextAttemptMs = 250;

// The connected socket, still non-blocking, or -1 when none connected within limitMs. Every
// attempt is an entry of the connection table (Connection.h) under stop (may be null), and
// raising it ends the race at once (then -1 as well). winner, when given, receives the index
// of the address that connected.
int ConnectFirst(const std::vector<sys::NetAddress>& addresses, unsigned limitMs,
                 StopFlag* stop, size_t* winner = nullptr);
