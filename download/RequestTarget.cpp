#include "download/RequestTarget.h"

#include "download/Connection.h"
#include "download/HttpClient.h"

int OpenTargetConnection(const RequestTarget& target, StopFlag* stop, sys::TlsResult* tlsResult) {
  if (tlsResult) *tlsResult = sys::TlsOk;
  int connection = target.UseProxy
                       ? OpenTunnel(target.ProxyHost, target.ProxyPort, target.Host, target.Port)
                       : OpenConnection(target.Host, target.Port, stop);
  if (connection == kNoConnection || !target.UseTls) return connection;
  // Over whatever was opened (a tunnel through a proxy too), TLS to the server itself.
  sys::TlsResult result = StartTls(connection, HostName(target.Host), kTlsHandshakeLimitMs);
  if (result == sys::TlsOk) return connection;
  // A handshake that a stop cut short says nothing about the server.
  if (tlsResult && !StopRaisedFor(connection)) *tlsResult = result;
  CloseConnection(connection);
  return kNoConnection;
}

bool TlsRefusal(sys::TlsResult result) {
  return result == sys::TlsUntrusted || result == sys::TlsHandshakeFailed ||
         result == sys::TlsUnavailable;
}
