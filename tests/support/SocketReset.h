// Makes the next close of a socket send a reset instead of an orderly end (a zero linger
// time), the way a crashed peer or a middlebox drops a connection.
#pragma once

void ResetOnClose(int s);
