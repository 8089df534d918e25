#include "download/RequestTarget.h"

#include "download/HttpClient.h"

std::string HostLine(const RequestTarget& target) {
  if (!target.PortInUrl) return target.Host;
  return target.Host + ":" + std::to_string(target.Port);
}

std::string TargetUrl(const RequestTarget& target) { return target.FolderUrl + target.FileName; }

int OpenTargetConnection(const RequestTarget& target, StopFlag* stop, ProxyFault* proxyFault) {
  if (proxyFault) *proxyFault = ProxyFaultNone;
  if (!target.Proxy.Used) return OpenConnection(target.Host, target.Port, stop);
  int proxyStatus = 0;
  int connection =
      target.UseTls
          ? OpenTunnel(target.Proxy.Host, target.Proxy.Port, target.Host, target.Port, stop,
                       &proxyStatus)
          : OpenConnection(target.Proxy.Host, target.Proxy.Port, stop);
  if (connection == kNoConnection && proxyFault && !(stop && stop->load())) {
    if (!target.UseTls || proxyStatus == kTunnelUnreachable)
      *proxyFault = ProxyFaultUnreachable;
    else if (proxyStatus == kProxyAuthRequiredStatus)
      *proxyFault = ProxyFaultAuthRequired;
  }
  return connection;
}
