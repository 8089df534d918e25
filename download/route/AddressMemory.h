// Which address of a name failed last. An address can accept connections and then never
// answer (an IPv6 route that swallows everything past the handshake, say): it wins every
// connect race, and the name's other addresses would never be tried. So once a request has
// failed on an address (no reply header before its deadline, a connection that died before
// its first byte, a TLS handshake that got nowhere), the next connection to that name starts
// with its other addresses, and tries that one last.
#pragma once
#include <string>
#include <vector>

#include "sys/Net.h"

// Puts the address of name that failed last, if it is among them, at the end of addresses.
void RankAddresses(const std::string& name, std::vector<sys::NetAddress>* addresses);
// The request on connection got nothing from its peer: its address of its name goes last.
// A connection the table knows no peer of is left alone.
void NoteNoAnswer(int connection);
