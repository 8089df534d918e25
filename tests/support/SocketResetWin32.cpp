/*
 * Sets the same linger option through Winsock, whose handle and option types need the casts.
 */
#include "tests/support/SocketReset.h"

#include <winsock2.h>

void ResetOnClose(int s) {
  linger hard;
  hard.l_onoff = 1;
  hard.l_linger = 0;
  setsockopt(static_cast<SOCKET>(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard),
             sizeof hard);
}
