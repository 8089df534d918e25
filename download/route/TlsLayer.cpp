// TLS over whatever is below: the session of sys/Tls.h, which speaks over the socket itself
// (every layer below it frames nothing once connected).
#include "download/route/AddressMemory.h"
#include "download/route/Connection.h"
#include "download/route/ReceiveLimits.h"
#include "sys/Tls.h"

namespace {

// A TLS session delivers a record only once the whole of it has come (up to 16 KiB), so its
// receive blocks inside the record on a slow line. It may block as long as the low-speed rule
// lets a connection stay quiet: a line that brings a KiB in that time keeps its connection. A
// stop still ends the receive at once by shutting the socket down.
const unsigned kTlsReceiveLimitMs = ReceiveLimits().LowSpeedWindowMs;

class TlsLayer : public Layer {
 public:
  TlsLayer(std::unique_ptr<Layer> below, std::unique_ptr<sys::TlsSession> session)
      : Layer(std::move(below)), Session(std::move(session)) {}
  int Send(const void* data, int length) override { return Session->Send(data, length); }
  int Receive(void* data, int length) override { return Session->Receive(data, length); }
  int Pending() const override { return Session->Buffered(); }
  void Close(bool stopped) override {
    if (!stopped) Session->Shutdown();
    Session.reset();  // while the socket is still open
    Layer::Close(stopped);
  }

 private:
  std::unique_ptr<sys::TlsSession> Session;
};

RouteError ErrorOf(sys::TlsResult result) {
  switch (result) {
    case sys::TlsOk: return RouteError::None;
    case sys::TlsUntrusted: return RouteError::TlsUntrusted;
    case sys::TlsCertificateDates: return RouteError::TlsCertificateDates;
    case sys::TlsHandshakeFailed: return RouteError::TlsHandshakeFailed;
    case sys::TlsUnavailable: return RouteError::TlsUnavailable;
    default: return RouteError::TlsLost;
  }
}

}  // namespace

RouteError ConnectTls(int connection, const std::string& hostName, unsigned deadlineMs) {
  // Bytes that came before the handshake (a proxy's, past its answer) are no TLS server's.
  if (ConnectionPending(connection) > 0) return RouteError::TlsHandshakeFailed;
  // Every write through a session is a record and a segment of its own, the request a few
  // small ones. Held for the acknowledgement of the one before, which the server delays while
  // the request is incomplete, a request would wait tens of milliseconds. The bytes and their
  // order do not change; only when they leave.
  sys::NetSetNoDelay(connection);
  sys::TlsResult result = sys::TlsConnectionLost;
  std::unique_ptr<sys::TlsSession> session =
      sys::TlsConnect(connection, hostName, deadlineMs, &result,
                      [connection] { return StopRaisedFor(connection); });
  // A handshake that a stop cut short says nothing about the server.
  if (StopRaisedFor(connection)) return RouteError::Stopped;
  if (!session) {
    if (result == sys::TlsConnectionLost) NoteNoAnswer(connection);
    return ErrorOf(result);
  }
  sys::NetSetReceiveTimeout(connection, kTlsReceiveLimitMs);
  AddLayer(connection, [&session](std::unique_ptr<Layer> below) {
    return std::unique_ptr<Layer>(new TlsLayer(std::move(below), std::move(session)));
  });
  return RouteError::None;
}
