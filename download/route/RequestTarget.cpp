#include "download/route/RequestTarget.h"

#include "download/route/Connection.h"
#include "download/http/HttpClient.h"

namespace {

// The plain connection: to the proxy (its tunnel for TLS) or straight to the server.
int OpenRoute(const RequestTarget& target, StopFlag* stop, ProxyFault* proxyFault) {
  if (!target.Proxy.Used) return OpenConnection(target.Host, target.Port, stop);
  int proxyStatus = 0;
  int connection =
      target.UseTls
          ? OpenTunnel(target.Proxy.Host, target.Proxy.Port, target.Host, target.Port, stop,
                       &proxyStatus)
          : OpenConnection(target.Proxy.Host, target.Proxy.Port, stop);
  if (connection == kNoConnection && !(stop && stop->load())) {
    if (!target.UseTls || proxyStatus == kTunnelUnreachable)
      *proxyFault = ProxyFaultUnreachable;
    else if (proxyStatus == kProxyAuthRequiredStatus)
      *proxyFault = ProxyFaultAuthRequired;
  }
  return connection;
}

}  // namespace

int OpenTargetConnection(const RequestTarget& target, StopFlag* stop, ConnectFault* fault) {
  ConnectFault ignored;
  if (!fault) fault = &ignored;
  *fault = ConnectFault();
  int connection = OpenRoute(target, stop, &fault->Proxy);
  if (connection == kNoConnection || !target.UseTls) return connection;
  // Over whatever was opened (a tunnel through a proxy too), TLS to the server itself.
  sys::TlsResult result = StartTls(connection, HostName(target.Host), kTlsHandshakeLimitMs);
  if (result == sys::TlsOk) return connection;
  // A handshake that a stop cut short says nothing about the server.
  if (!StopRaisedFor(connection)) fault->Tls = result;
  CloseConnection(connection);
  return kNoConnection;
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
