#include "download/RequestTarget.h"

#include "download/HttpClient.h"

int OpenTargetConnection(const RequestTarget& target, StopFlag* stop) {
  if (target.UseProxy)
    return OpenTunnel(target.ProxyHost, target.ProxyPort, target.Host, target.Port);
  return OpenConnection(target.Host, target.Port, stop);
}
