#include "download/route/RequestTarget.h"

#include "download/route/Connection.h"
#include "download/http/HttpClient.h"

namespace {

const int kProxyAuthRequiredStatus = 407;

// The plain connection: to the proxy (its tunnel for TLS) or straight to the server.
int OpenRoute(const RequestTarget& target, StopFlag* stop, int* proxyStatus) {
  if (!target.Proxy.Used) return OpenConnection(target.Host, target.Port, stop);
  if (!target.UseTls) return OpenConnection(target.Proxy.Host, target.Proxy.Port, stop);
  return OpenTunnel(target.Proxy.Host, target.Proxy.Port, target.Host, target.Port, stop,
                    proxyStatus);
}

// Why no plain connection was made. Plain HTTP only connects to the proxy; a tunnel that the
// proxy answered without a status line (it reset the connection, or wrote no HTTP) is as much
// its fault as one it could not be reached for. A tunnel refused otherwise (the proxy could
// not reach the server, say) is a connection that could not be made.
Fault RouteFault(const RequestTarget& target, int proxyStatus) {
  if (!target.Proxy.Used) return Fault::NoConnection;
  if (!target.UseTls || proxyStatus == kTunnelUnreachable || proxyStatus == 0)
    return Fault::ProxyUnreachable;
  Fault answered = ProxyAnswerFault(proxyStatus);
  return answered != Fault::None ? answered : Fault::NoConnection;
}

}  // namespace

int OpenTargetConnection(const RequestTarget& target, StopFlag* stop, Outcome* outcome) {
  Outcome ignored;
  if (!outcome) outcome = &ignored;
  *outcome = Outcome();
  int proxyStatus = 0;
  int connection = OpenRoute(target, stop, &proxyStatus);
  if (connection == kNoConnection) {
    if (!(stop && stop->load())) outcome->What = RouteFault(target, proxyStatus);
    return kNoConnection;
  }
  if (!target.UseTls) return connection;
  // Over whatever was opened (a tunnel through a proxy too), TLS to the server itself.
  sys::TlsResult result = StartTls(connection, HostName(target.Host), kTlsHandshakeLimitMs);
  if (result == sys::TlsOk) return connection;
  // A handshake that a stop cut short says nothing about the server.
  if (!StopRaisedFor(connection))
    outcome->What = !TlsRefusal(result)                ? Fault::NoConnection
                    : result == sys::TlsCertificateDates ? Fault::UntrustedDates
                                                         : Fault::Untrusted;
  CloseConnection(connection);
  return kNoConnection;
}

Fault ProxyAnswerFault(int status) {
  return status == kProxyAuthRequiredStatus ? Fault::ProxyAuthRequired : Fault::None;
}

void ChooseRouteAgain(const RequestTarget& from, RequestTarget* to) {
  bool sameServer = from.Host == to->Host && from.Port == to->Port && from.UseTls == to->UseTls;
  if (!sameServer) to->Proxy = ProxyRouteFor(to->ChosenUnder, TargetUrl(*to));
}

bool TlsRefusal(sys::TlsResult result) {
  return result == sys::TlsUntrusted || result == sys::TlsHandshakeFailed ||
         result == sys::TlsUnavailable || result == sys::TlsCertificateDates;
}

std::string HostLine(const RequestTarget& target) {
  if (!target.PortInUrl) return target.Host;
  return target.Host + ":" + std::to_string(target.Port);
}

std::string TargetUrl(const RequestTarget& target) { return target.FolderUrl + target.FileName; }
