// Name resolution behind sys/Net.h, the same on every system: getaddrinfo is in BSD sockets and
// in Windows Sockets 2.2 alike; only the headers that declare it differ.
#include "sys/Net.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstring>
#include <string>

namespace sys {

std::vector<NetAddress> NetResolve(const char* host, int port) {
  std::vector<NetAddress> found;
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  std::string service = std::to_string(port);
  addrinfo* list = nullptr;
  if (getaddrinfo(host, service.c_str(), &hints, &list) != 0) return found;
  for (addrinfo* at = list; at; at = at->ai_next) {
    if ((at->ai_family != AF_INET && at->ai_family != AF_INET6) ||
        at->ai_addrlen > sizeof(NetAddress::data))
      continue;
    NetAddress address;
    address.family = at->ai_family;
    address.length = static_cast<int>(at->ai_addrlen);
    std::memcpy(address.data, at->ai_addr, at->ai_addrlen);
    found.push_back(address);
  }
  freeaddrinfo(list);
  return found;
}

}  // namespace sys
