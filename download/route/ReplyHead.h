// Reading the head of a reply (its status line and fields, up to the blank line) off a
// connection, leaving every byte after it there for the caller: the proxy's answer to
// CONNECT, and HTTP's response header.
#pragma once
#include <cstdint>

// Stores up to limit bytes, NUL-terminated after them, and gives the count: up to and
// including the blank line, or the limit's worth when none came by then. What has arrived is
// peeked at first and taken only up to the blank line. However long the peer is silent, the
// read waits until deadlineMs have passed since it began; a head still incomplete then gives
// 0, and so does a stop. A peer that closes or fails ends it with what came.
int ReceiveHead(int connection, char* head, int limit, uint32_t deadlineMs);
// The status number of a status line such as "HTTP/1.1 206 Partial Content"; 0 when
// unreadable.
int StatusNumber(const char* head);
