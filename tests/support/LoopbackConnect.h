// Connecting a test's own socket to a loopback server, through the engine's socket interface
// (sys/Net.h) as the engine's connect race uses it.
#pragma once

// A TCP socket whose connection to 127.0.0.1:port is under way, left non-blocking; -1 when
// none could be made.
int StartLoopbackConnect(int port);
// A blocking TCP socket connected to 127.0.0.1:port within ms; -1 when it did not connect.
int ConnectLoopback(int port, unsigned ms);
