#include "download/route/RequestTarget.h"

#include "download/route/Connection.h"

namespace {

// What the chain's error says about the proxy and the handshake, as the callers tell them.
ConnectFault FaultOf(RouteError error, const RequestTarget& target, int proxyStatus) {
  ConnectFault fault;
  switch (error) {
    case RouteError::Unreachable:
      if (target.Proxy.Used) fault.Proxy = ProxyFaultUnreachable;
      break;
    case RouteError::TunnelRefused:
      if (proxyStatus == kProxyAuthRequiredStatus) fault.Proxy = ProxyFaultAuthRequired;
      break;
    case RouteError::TlsUntrusted: fault.Tls = sys::TlsUntrusted; break;
    case RouteError::TlsHandshakeFailed: fault.Tls = sys::TlsHandshakeFailed; break;
    case RouteError::TlsLost: fault.Tls = sys::TlsConnectionLost; break;
    case RouteError::TlsUnavailable: fault.Tls = sys::TlsUnavailable; break;
    default: break;
  }
  return fault;
}

}  // namespace

int OpenTargetConnection(const RequestTarget& target, StopFlag* stop, ConnectFault* fault) {
  // The chain: TCP to the proxy or the server; the proxy's tunnel for TLS; TLS to the server
  // itself over whatever is below. Plain HTTP through a proxy asks the proxy itself.
  const Url& server = target.Address;
  const bool viaProxy = target.Proxy.Used;
  int connection = kNoConnection;
  int proxyStatus = 0;
  RouteError error = viaProxy ? ConnectTcp(target.Proxy.Host, target.Proxy.Port, stop, &connection)
                              : ConnectTcp(server.Host, server.Port, stop, &connection);
  if (error == RouteError::None && viaProxy && server.Tls)
    error = ConnectTunnel(connection, server.Host, server.Port, &proxyStatus);
  if (error == RouteError::None && server.Tls)
    error = ConnectTls(connection, WithoutBrackets(server.Host), kTlsHandshakeLimitMs);
  if (fault) *fault = FaultOf(error, target, proxyStatus);
  if (error == RouteError::None) return connection;
  if (connection != kNoConnection) CloseConnection(connection);
  return kNoConnection;
}

bool TlsRefusal(sys::TlsResult result) {
  return result == sys::TlsUntrusted || result == sys::TlsHandshakeFailed ||
         result == sys::TlsUnavailable;
}
