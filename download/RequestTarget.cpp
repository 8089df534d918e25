#include "download/RequestTarget.h"

#include "download/HttpClient.h"

std::string HostLine(const RequestTarget& target) {
  if (!target.PortInUrl) return target.Host;
  return target.Host + ":" + std::to_string(target.Port);
}

std::string TargetUrl(const RequestTarget& target) { return target.FolderUrl + target.FileName; }

int OpenTargetConnection(const RequestTarget& target, StopFlag* stop) {
  if (target.UseProxy)
    return OpenTunnel(target.ProxyHost, target.ProxyPort, target.Host, target.Port);
  return OpenConnection(target.Host, target.Port, stop);
}
