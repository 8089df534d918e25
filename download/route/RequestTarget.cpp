#include "download/route/RequestTarget.h"

#include "download/route/Connection.h"

namespace {

const int kProxyAuthRequiredStatus = 407;

// What the chain's error says, once for every caller. Plain HTTP through a proxy only
// connects to the proxy; a tunnel that the proxy answered without a status line (it reset the
// connection, or wrote no HTTP) is as much its fault as one it could not be reached for. A
// tunnel refused otherwise (the proxy could not reach the server, say) is a connection that
// could not be made. A handshake that a stop cut short says nothing about the server.
Fault FaultOf(RouteError error, const RequestTarget& target, int proxyStatus) {
  switch (error) {
    case RouteError::None:
    case RouteError::Stopped: return Fault::None;
    case RouteError::Unreachable:
      return target.Proxy.Used ? Fault::ProxyUnreachable : Fault::NoConnection;
    case RouteError::TunnelRefused: {
      if (proxyStatus == 0) return Fault::ProxyUnreachable;
      Fault answered = ProxyAnswerFault(proxyStatus);
      return answered != Fault::None ? answered : Fault::NoConnection;
    }
    case RouteError::TlsUntrusted:
    case RouteError::TlsHandshakeFailed:
    case RouteError::TlsUnavailable: return Fault::Untrusted;
    case RouteError::TlsCertificateDates: return Fault::UntrustedDates;
    default: return Fault::NoConnection;
  }
}

}  // namespace

int OpenTargetConnection(const RequestTarget& target, StopFlag* stop, Outcome* outcome) {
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
  if (error != RouteError::None && stop && stop->load()) error = RouteError::Stopped;
  if (outcome) {
    *outcome = Outcome();
    outcome->What = FaultOf(error, target, proxyStatus);
  }
  if (error == RouteError::None) return connection;
  if (connection != kNoConnection) CloseConnection(connection);
  return kNoConnection;
}

Fault ProxyAnswerFault(int status) {
  return status == kProxyAuthRequiredStatus ? Fault::ProxyAuthRequired : Fault::None;
}

void ChooseRouteAgain(const RequestTarget& from, RequestTarget* to) {
  const Url& a = from.Address;
  const Url& b = to->Address;
  bool sameServer = a.Host == b.Host && a.Port == b.Port && a.Tls == b.Tls;
  if (!sameServer) to->Proxy = ProxyRouteFor(to->ChosenUnder, RequestUrl(b));
}
