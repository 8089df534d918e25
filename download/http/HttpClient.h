// HTTP/1.1 over a connection handle: free functions, no state of their own. A connection is
// an entry of the connection table (download/route/Connection.h): plain, or with TLS over it,
// which nothing here tells apart; -1 means none. Every connection is closed exactly once, by
// its owner, or by SendText when a send fails.
#pragma once
#include <cstdint>
#include <string>

#include "download/http/HeaderField.h"
#include "download/base/Url.h"
#include "download/route/Connection.h"
#include "download/route/ReceiveLimits.h"

const int kServerPort = 80;
const int kHeaderLimit = 1024;  // header buffers hold kHeaderLimit + 1 bytes
// The status SendGetRequest reports for a 206 that does not carry the bytes asked for as they
// are: its Content-Range starts elsewhere, or its body comes in a transfer coding (chunked).
const int kWrongRangeStatus = -2;

// Holds the socket library (Windows Sockets 2.2) started for as long as it lives. The client
// keeps one process-wide instance, made before main and gone at exit, so none of the functions
// below starts or stops the library.
class SocketLibraryGuard {
 public:
  SocketLibraryGuard();
  ~SocketLibraryGuard();
  SocketLibraryGuard(const SocketLibraryGuard&) = delete;
  SocketLibraryGuard& operator=(const SocketLibraryGuard&) = delete;
  bool Started() const { return LibraryStarted; }
 private:
  bool LibraryStarted;
};

// Splits a package URL into host, folder URL (up to and including the last "/") and file name
// (ParseUrl's reading). The host is what follows the scheme ("http://", "https://"), with its
// ":port" if it has one.
void SplitUrl(const std::string& url, std::string& host, std::string& folderUrl,
              std::string& fileName);

// A TCP connection to the host (any family; an IPv6 literal's brackets are taken off): the
// first of its addresses that answers within kConnectLimitMs (download/route/ConnectRace.h).
// stop, when given: the connection is made under it, so raising it wakes every wait on the
// connection (ConnectionStop.h); a stop already raised gives -1.
int OpenConnection(const std::string& host, int port, StopFlag* stop = nullptr);
// The status OpenTunnel reports when the proxy itself could not be reached.
const int kTunnelUnreachable = -1;
// Connects to the proxy (under stop, as OpenConnection) and asks it with CONNECT for a tunnel
// to the target; any "HTTP/1.x 2xx" reply opens it. status, when given, receives
// kTunnelUnreachable without a connection to the proxy, else the proxy's status number (0 when
// it sent no status line), also for a refusal such as 407.
int OpenTunnel(const std::string& proxyHost, int proxyPort, const std::string& targetHost,
               int targetPort, StopFlag* stop = nullptr, int* status = nullptr);
// Closes the connection and returns false when a send fails.
bool SendText(int connection, const std::string& text);
// Reads the response header, taking from the connection no byte past its blank line, so the
// body stays for the caller. Returns the count stored (0..1024), NUL-terminated. However long
// the peer is silent, the read waits until deadlineMs have passed since it began; a header
// still incomplete then gives 0 (download/route/ReplyHead.h).
int ReadResponseHeader(int connection, char header[kHeaderLimit + 1],
                       uint32_t deadlineMs = kHeaderDeadlineMs);
// Sends the GET request line by line and accepts only replies beginning with "HTTP/1.1 20".
// totalSize is set from Content-Length when it is 0 on entry. On success the next byte to
// receive is the first byte of the body. The Range line goes out only for a rangeStart above
// 0. statusCode, when given, receives the reply's status number, also for a refused reply (0
// when nothing or no status line came; -1 when a send failed, which has closed the
// connection; kWrongRangeStatus for a 206 refused because it does not carry the bytes asked
// for), so a caller can tell a 200 from a 206. replyHeader, when given, receives the response
// header as read (empty when none came), for the hints a caller reads in it.
// headerDeadlineMs: see ReadResponseHeader. A request that got no header at all sends the
// next connection to the name to its other addresses first (download/route/AddressMemory.h).
bool SendGetRequest(int connection, const std::string& host, const std::string& folderUrl,
                    const std::string& fileName, uint32_t rangeStart, uint32_t& totalSize,
                    int* statusCode = nullptr, std::string* replyHeader = nullptr,
                    uint32_t headerDeadlineMs = kHeaderDeadlineMs);
// Body length from "Content-Length:"; 0 when absent, negative, or 2^31 and above.
int32_t ParseContentLength(const char* header);
