// A connection is a chain of layers, each with one job: the TCP socket at the bottom, the
// proxy's CONNECT tunnel over it when a proxy tunnels, TLS over whatever is below. Each layer
// has the same few operations: it is connected over the chain below it (its Connect function,
// in a file of its own), then sends, receives, tells what it holds already, and closes its
// part. One error value, RouteError, says for the whole chain what stood in the way.
//
// The connection table (Connection.h) holds each connection's chain, whose bottom is always the
// socket itself (Connection.cpp); callers never see a layer, only the connection's handle.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "download/route/ConnectionStop.h"

enum class RouteError : int32_t {
  None = 0,
  Stopped,             // a stop was raised while the connection was being made
  Unreachable,         // the name did not resolve, or none of its addresses connected in time
  TunnelRefused,       // the proxy did not open the tunnel (its status, if any, told apart)
  TlsUntrusted,        // the server's certificate is not trusted, or does not name it
  TlsCertificateDates, // the server's certificate is refused for its dates alone
  TlsHandshakeFailed,  // no common protocol or cipher, or a reply that is not TLS
  TlsLost,             // the connection failed, closed or stayed silent in the handshake
  TlsUnavailable,      // the system offers no TLS
};

class Layer {
 public:
  explicit Layer(std::unique_ptr<Layer> below) : Below(std::move(below)) {}
  virtual ~Layer() = default;
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;
  // Up to length bytes: the count sent or received, 0 once the peer has closed (receive),
  // -1 on an error. A layer that frames nothing passes them to the one below.
  virtual int Send(const void* data, int length) { return Below->Send(data, length); }
  virtual int Receive(void* data, int length) { return Below->Receive(data, length); }
  // Bytes this layer or one below holds already, which a receive gives without the socket.
  virtual int Pending() const { return Below ? Below->Pending() : 0; }
  // Ends this layer's part of the connection, then the layers' below; stopped: a stop has
  // shut the socket down, so nothing more can be said over it. The socket itself is closed
  // by the connection table afterwards.
  virtual void Close(bool stopped) {
    if (Below) Below->Close(stopped);
  }

 protected:
  std::unique_ptr<Layer> Below;
};

const unsigned kConnectLimitMs = 5000;
// The bound of every send. A receive is only made once bytes are there (WaitToReceive), so
// for receives this is only a backstop; how long a receive may wait: ReceiveLimits.h.
const unsigned kSocketTimeoutMs = 5000;

// The layers' Connect functions. Each gives RouteError::None or what stood in the way; on an
// error the connection stays open for the caller to close.

// TcpLayer.cpp: resolves the host (an IPv6 literal's brackets taken off) and connects to the
// first of its addresses that answers within kConnectLimitMs (ConnectRace.h), starting with
// one that has not just failed (AddressMemory.h). *connection: the new connection, listed
// under stop (may be null), or kNoConnection on any error.
RouteError ConnectTcp(const std::string& host, int port, StopFlag* stop, int* connection);
// TunnelLayer.cpp: asks the proxy at the other end of connection with CONNECT for a tunnel
// to host:port; any "HTTP/1.x 2xx" reply opens it. *status: the proxy's status number (0 when
// it sent no status line, or nothing). Once open, the tunnel frames nothing: the layers above
// speak over the one below as if it went to the server.
RouteError ConnectTunnel(int connection, const std::string& host, int port, int* status);
// TlsLayer.cpp: runs the TLS handshake with hostName (SNI and the certificate's name) over
// the connection within deadlineMs; from then on every send and receive goes through it.
RouteError ConnectTls(int connection, const std::string& hostName, unsigned deadlineMs);
