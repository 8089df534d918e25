// HTTP/1.1 over a connection (Connection.h: plain or TLS, the same here). Requests go out line
// by line; the response header is peeked at as it arrives and taken only up to its blank line,
// so that the body stays unread in the connection for the caller.
#include "download/http/HttpClient.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "download/route/ConnectRace.h"
#include "download/route/Connection.h"
#include "sys/Files.h"
#include "sys/Net.h"

namespace {

// The program's socket library is up from before main until the process ends. Among the
// process-wide objects it comes after the application object (200) and before GDI+ (500), and
// goes in the reverse order at exit.
SocketLibraryGuard g_socketLibrary __attribute__((init_priority(400)));

// A wait is cut into slices this long, so that a stop raised meanwhile ends it promptly even
// where the stop's shutdown does not wake the wait itself. Each slice wakes its thread: on a
// slow line four segments spend their time waiting, and shorter slices cost CPU for nothing.
const unsigned kStopCheckMs = 100;

unsigned SliceOf(unsigned ms, uint32_t started) {
  uint32_t spent = sys::TickCount() - started;
  if (spent >= ms) return 0;
  return ms - spent < kStopCheckMs ? ms - spent : kStopCheckMs;
}

// ASCII white space; no byte of a UTF-8 sequence is ASCII, so bytes can be looked at alone.
bool IsSpaceByte(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string TrimSpace(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsSpaceByte(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && IsSpaceByte(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// The status number of a status line such as "HTTP/1.1 206 Partial Content"; 0 when unreadable.
int StatusNumber(const char* header) {
  if (std::strncmp(header, "HTTP/", 5) != 0) return 0;
  const char* space = std::strchr(header, ' ');
  if (!space) return 0;
  int number = 0;
  for (int i = 1; i <= 3; ++i) {
    char c = space[i];
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

bool EndsWithBlankLine(const char* header, int count) {
  return count >= 4 && std::memcmp(header + count - 4, "\r\n\r\n", 4) == 0;
}

// Of the `seen` bytes that follow the first `count`, how many belong to the header: up to and
// including the blank line's last byte, or all of them.
int BytesThroughBlankLine(const char* header, int count, int seen) {
  for (int end = count + 1; end <= count + seen; ++end) {
    if (EndsWithBlankLine(header, end)) return end - count;
  }
  return seen;
}

// Where the first "http://" or "https://" begins (written in lower case, anywhere), and in
// *length how long it is; npos when the URL has neither.
size_t FindScheme(const std::string& url, size_t* length) {
  size_t plain = url.find("http://");
  size_t secure = url.find("https://");
  if (secure != std::string::npos && (plain == std::string::npos || secure < plain)) {
    *length = std::strlen("https://");
    return secure;
  }
  *length = std::strlen("http://");
  return plain;
}

}  // namespace

SocketLibraryGuard::SocketLibraryGuard() : LibraryStarted(sys::NetStartup()) {}

SocketLibraryGuard::~SocketLibraryGuard() { sys::NetCleanup(); }

void SplitUrl(const std::string& url, std::string& host, std::string& folderUrl,
              std::string& fileName) {
  std::string trimmed = TrimSpace(url);

  std::string rest = trimmed;
  size_t length = 0;
  size_t scheme = FindScheme(rest, &length);
  if (scheme != std::string::npos) rest.erase(0, scheme + length);
  size_t firstSlash = rest.find('/');
  host = firstSlash == std::string::npos ? std::string() : rest.substr(0, firstSlash);

  size_t lastSlash = trimmed.rfind('/');
  if (lastSlash == std::string::npos) {
    folderUrl.clear();
    fileName = trimmed;
  } else {
    folderUrl = trimmed.substr(0, lastSlash + 1);
    fileName = trimmed.substr(lastSlash + 1);
  }
}

bool IsHttpsUrl(const std::string& url) {
  size_t length = 0;
  return FindScheme(url, &length) != std::string::npos && length == std::strlen("https://");
}

std::string HostName(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return host.substr(1, host.size() - 2);
  return host;
}

void SplitHostPort(std::string& host, int& port) {
  size_t colon;
  if (!host.empty() && host[0] == '[') {
    // A bracketed IPv6 literal: the port's colon comes right after the "]".
    size_t bracket = host.find(']');
    if (bracket == std::string::npos || bracket + 1 >= host.size() || host[bracket + 1] != ':')
      return;
    colon = bracket + 1;
  } else {
    colon = host.find(':');
    // None, or more than one: a bare IPv6 literal, whose colons are no port.
    if (colon == std::string::npos || host.rfind(':') != colon) return;
  }
  port = std::atoi(host.c_str() + colon + 1);
  host.erase(colon);
}

int OpenConnection(const std::string& host, int port, StopFlag* stop) {
  if (stop && stop->load()) return kNoConnection;
  std::vector<sys::NetAddress> addresses = sys::NetResolve(HostName(host).c_str(), port);
  if (addresses.empty()) return kNoConnection;
  int s = ConnectFirst(addresses, kConnectLimitMs, stop);
  if (s == kNoConnection) return kNoConnection;
  // Without the time-outs the connection still works, only unbounded: not a reason to fail.
  (void)sys::NetSetTimeouts(s, kSocketTimeoutMs);
  // The winner goes back to blocking sends and receives, unless a stop came meanwhile.
  if (!sys::NetSetBlocking(s, true) || (stop && stop->load())) {
    CloseConnection(s);
    return kNoConnection;
  }
  return s;
}

int OpenTunnel(const std::string& proxyHost, int proxyPort, const std::string& targetHost,
               int targetPort, StopFlag* stop, int* status) {
  if (status) *status = kTunnelUnreachable;
  int connection = OpenConnection(proxyHost, proxyPort, stop);
  if (connection == kNoConnection) return kNoConnection;
  if (status) *status = 0;
  std::string request = "CONNECT " + targetHost + ":" + std::to_string(targetPort) +
                        " HTTP/1.1\r\nUser-Agent:\t\t           MyApp/0.1\r\n\r\n";
  if (!SendText(connection, request)) return kNoConnection;  // SendText has closed it
  char header[kHeaderLimit + 1];
  int count = ReadResponseHeader(connection, header);
  // Any success of HTTP/1.0 or 1.1 opens the tunnel, whatever the reason phrase says.
  bool http1 = count > 0 && std::strncmp(header, "HTTP/1.", 7) == 0 && header[7] >= '0' &&
               header[7] <= '9' && header[8] == ' ';
  int number = http1 ? StatusNumber(header) : 0;
  if (status) *status = number;
  if (number < 200 || number > 299) {
    CloseConnection(connection);
    return kNoConnection;
  }
  return connection;
}

bool WaitToReceive(int connection, unsigned ms) {
  uint32_t started = sys::TickCount();
  for (;;) {
    if (StopRaisedFor(connection)) return false;
    // Bytes a TLS session already holds never make the socket readable again.
    if (ConnectionBuffered(connection) > 0) return true;
    unsigned slice = SliceOf(ms, started);
    if (slice == 0) return false;
    // Where the stop's shutdown does wake the wait, the socket looks readable: still stopped.
    if (sys::NetWaitReadable(connection, slice)) return !StopRaisedFor(connection);
  }
}

bool SendText(int connection, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    int n = ConnectionSend(connection, text.data() + sent, static_cast<int>(text.size() - sent));
    if (n <= 0) {
      CloseConnection(connection);
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  return true;
}

int ReadResponseHeader(int connection, char header[kHeaderLimit + 1], uint32_t deadlineMs) {
  int count = 0;
  uint32_t started = sys::TickCount();
  while (count < kHeaderLimit) {
    uint32_t elapsed = sys::TickCount() - started;
    if (elapsed >= deadlineMs) {
      count = 0;  // a header that takes this long is no answer, whatever it says so far
      break;
    }
    // Silence is waited out up to the deadline: on a congested line the reply may simply not
    // have had its turn yet. A peer that trickles the header cannot hold the read past it.
    if (!WaitToReceive(connection, deadlineMs - elapsed)) {
      if (StopRaisedFor(connection)) break;
      continue;  // the deadline has come: the loop's check ends the read
    }
    // What has arrived is looked at first and taken only up to the blank line: every byte
    // past it belongs to the caller. (A receive per byte took two system calls a byte: on a
    // busy machine a 1 KiB header could outlast the time limit.)
    int seen = ConnectionPeek(connection, header + count, kHeaderLimit - count);
    if (seen <= 0) break;  // closed or failed
    int take = BytesThroughBlankLine(header, count, seen);
    if (ConnectionReceive(connection, header + count, take) != take) break;
    count += take;
    if (EndsWithBlankLine(header, count)) break;
  }
  header[count] = '\0';
  return count;
}

bool SendGetRequest(int connection, const std::string& host, const std::string& folderUrl,
                    const std::string& fileName, uint32_t rangeStart, uint32_t& totalSize,
                    int* statusCode, std::string* replyHeader, uint32_t headerDeadlineMs) {
  // A failed send closes the connection; -1 tells the caller not to close it again.
  if (statusCode) *statusCode = -1;
  // Each line is its own send, in this order.
  if (!SendText(connection, "GET " + folderUrl + fileName + " HTTP/1.1\r\n") ||
      !SendText(connection, "Host: " + host + "\r\n") ||
      !SendText(connection, "Accept: \r\n") ||
      !SendText(connection, "Referer: " + folderUrl + "\r\n") ||
      !SendText(connection,
                "User-Agent: Mozilla/4.0 \t\t(compatible; MSIE 5.0; Windows NT; DigExt; "
                "DTS Agent;)\r\n")) {
    return false;
  }
  if (rangeStart != 0) {
    char range[48];
    std::snprintf(range, sizeof range, "Range: bytes=%d-\r\n", static_cast<int>(rangeStart));
    if (!SendText(connection, range)) return false;
  }
  if (!SendText(connection, "\r\n")) return false;

  if (statusCode) *statusCode = 0;
  char header[kHeaderLimit + 1];
  int headerLength = ReadResponseHeader(connection, header, headerDeadlineMs);
  if (replyHeader) replyHeader->assign(header, static_cast<size_t>(headerLength));
  if (headerLength == 0) return false;
  if (statusCode) *statusCode = StatusNumber(header);
  // HTTP/1.1 200 to 209 only, from the very first byte: HTTP/1.0, redirects and errors fail.
  if (std::strncmp(header, "HTTP/1.1 20", 11) != 0) return false;
  // A part of the file other than the one asked for would be written at the wrong offset.
  // So would the framing of a chunked body.
  if (StatusNumber(header) == 206 &&
      (!ContentRangeStartsAt(header, rangeStart) || InTransferCoding(header))) {
    if (statusCode) *statusCode = kWrongRangeStatus;
    return false;
  }
  if (totalSize == 0) totalSize = static_cast<uint32_t>(ParseContentLength(header));
  return true;
}

int32_t ParseContentLength(const char* header) {
  // Byte counts are 32-bit: a negative length, or one of 2^31 or more, is no length at all.
  int64_t value = ContentLengthValue(header);
  return value < 0 || value >= kLengthBeyond32Bits ? 0 : static_cast<int32_t>(value);
}

void CloseConnection(int connection) { CloseConnectionSocket(connection); }
