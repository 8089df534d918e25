/*
 * Turns lingering on with zero seconds; the socket stays open until its owner closes it.
 */
#include "tests/support/SocketReset.h"

#include <sys/socket.h>

void ResetOnClose(int s) {
  linger hard;
  hard.l_onoff = 1;
  hard.l_linger = 0;
  setsockopt(s, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}
