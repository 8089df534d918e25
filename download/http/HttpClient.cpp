// HTTP/1.1 over a connection (plain or TLS, the same here). Requests go out line by line; the
// response header is read only up to its blank line, so that the body stays unread in the
// connection for the caller. How a connection is made: download/route/.
#include "download/http/HttpClient.h"

#include <cstdio>
#include <cstring>

#include "download/route/AddressMemory.h"
#include "download/route/ReplyHead.h"
#include "sys/Net.h"

namespace {

// The program's socket library is up from before main until the process ends. Among the
// process-wide objects it comes after the application object (200) and before GDI+ (500), and
// goes in the reverse order at exit.
SocketLibraryGuard g_socketLibrary __attribute__((init_priority(400)));

}  // namespace

SocketLibraryGuard::SocketLibraryGuard() : LibraryStarted(sys::NetStartup()) {}

SocketLibraryGuard::~SocketLibraryGuard() { sys::NetCleanup(); }

void SplitUrl(const std::string& url, std::string& host, std::string& folderUrl,
              std::string& fileName) {
  Url parsed = ParseUrl(url);
  host = parsed.Authority;
  folderUrl = parsed.FolderUrl;
  fileName = parsed.FileName;
}

int OpenConnection(const std::string& host, int port, StopFlag* stop) {
  int connection = kNoConnection;
  ConnectTcp(host, port, stop, &connection);
  return connection;
}

int OpenTunnel(const std::string& proxyHost, int proxyPort, const std::string& targetHost,
               int targetPort, StopFlag* stop, int* status) {
  int number = kTunnelUnreachable;
  int connection = kNoConnection;
  if (ConnectTcp(proxyHost, proxyPort, stop, &connection) == RouteError::None &&
      ConnectTunnel(connection, targetHost, targetPort, &number) != RouteError::None) {
    CloseConnection(connection);
    connection = kNoConnection;
  }
  if (status) *status = number;
  return connection;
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
  return ReceiveHead(connection, header, kHeaderLimit, deadlineMs);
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
  if (headerLength == 0) {
    NoteNoAnswer(connection);  // the deadline passed, or the peer went before a byte came
    return false;
  }
  int status = StatusNumber(header);
  if (statusCode) *statusCode = status;
  // HTTP/1.1 200 to 209 only, from the very first byte: HTTP/1.0, redirects and errors fail.
  if (std::strncmp(header, "HTTP/1.1 20", 11) != 0) return false;
  // A part of the file other than the one asked for would be written at the wrong offset, and
  // so would the framing of a chunked body.
  if (status == 206 && (!ContentRangeStartsAt(header, rangeStart) || InTransferCoding(header))) {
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
