// TLS over a connected stream socket: the system's own TLS on Windows, a TLS library natively.
// A session is made on a socket that has connected and is used in its place from then on; the
// socket stays the caller's, who closes it once the session is gone. A stop that shuts the
// socket down (NetShutdown) ends a Send or Receive blocked in the session at once.
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace sys {

// How a handshake ended.
enum TlsResult {
  TlsOk = 0,
  // The server's certificate chain is not trusted by the system's roots, does not name the
  // host, or is too weak (a key under 2048 bits RSA or 256 bits EC, a signature made with
  // SHA-1 or MD5), or the key exchange is not forward secret (ECDHE, or DHE of 2048 bits or
  // more): a fault of the content, never retried over plain HTTP.
  TlsUntrusted = 1,
  // The handshake itself failed: no common protocol (nothing older than TLS 1.2 is offered)
  // or cipher (none without forward secrecy is offered), or a reply that is not TLS.
  TlsHandshakeFailed = 2,
  // The socket failed, closed or stayed silent past the deadline during the handshake.
  TlsConnectionLost = 3,
  // The system offers no TLS (the library could not be loaded).
  TlsUnavailable = 4,
  // The server's certificate is refused for its dates alone (expired, or not yet valid, by the
  // local clock); its chain, strength and name are right. Most often the computer's clock is
  // wrong. Refused like TlsUntrusted.
  TlsCertificateDates = 5,
};

class TlsSession {
 public:
  virtual ~TlsSession() = default;
  // Encrypts and sends all of data: length, or -1 when the socket failed.
  virtual int Send(const void* data, int length) = 0;
  // Up to length decrypted bytes: the count (above 0), 0 once the peer has closed (its
  // close_notify or the socket's end), -1 on an error. Waits for bytes only when none are
  // buffered, and then at most the socket's own receive time-out.
  virtual int Receive(void* data, int length) = 0;
  // Decrypted bytes already held by the session: a Receive of them touches no socket, so a
  // wait for the socket to become readable must not come first.
  virtual int Buffered() const = 0;
  // Sends close_notify, best effort, without waiting for the peer's.
  virtual void Shutdown() = 0;
};

// Asked while the handshake waits for the server, at least every 100 ms: true ends the
// handshake at once (TlsConnectionLost). A stop shuts the socket down, but a wait already
// blocked does not see that on every system (under Wine it sits out its time-out).
using TlsStopCheck = std::function<bool()>;

// Runs the client handshake on the connected socket s: TLS 1.2 or 1.3 only, SNI with hostName,
// the server's chain checked against the system's trusted roots and hostName, revocation taken
// from what the system has cached alone (no other server is asked). The handshake ends within
// deadlineMs, or as soon as stopped (when given) says so. Gives the session, or null with
// *result saying why. Natively the trusted roots are the TLS library's default, which the
// SSL_CERT_FILE environment variable replaces.
std::unique_ptr<TlsSession> TlsConnect(int s, const std::string& hostName, unsigned deadlineMs,
                                       TlsResult* result,
                                       const TlsStopCheck& stopped = TlsStopCheck());

}  // namespace sys
