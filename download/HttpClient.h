// HTTP/1.1 over plain sockets: free functions over a connection handle, no state of their own.
// A connection is a socket handle; -1 means none. Every connection is closed exactly once, by
// its owner, or by SendText when a send fails.
#pragma once
#include <cstdint>
#include <string>

const int kNoConnection = -1;
const int kServerPort = 80;
const unsigned kConnectLimitMs = 5000;
const unsigned kSocketTimeoutMs = 5000;
const int kHeaderLimit = 1024;  // header buffers hold kHeaderLimit + 1 bytes

// Holds the socket library (Windows Sockets 1.1) started for as long as it lives. The client
// keeps one process-wide instance, made before main and gone at exit, so none of the functions
// below starts or stops the library.
class SocketLibraryGuard {
 public:
  SocketLibraryGuard();
  ~SocketLibraryGuard();
  SocketLibraryGuard(const SocketLibraryGuard&) = delete;
  SocketLibraryGuard& operator=(const SocketLibraryGuard&) = delete;
  bool Started() const { return started_; }
 private:
  bool started_;
};

// Splits a package URL into host, folder URL (up to and including the last "/") and file name.
void SplitUrl(const std::string& url, std::string& host, std::string& folderUrl,
              std::string& fileName);

int OpenConnection(const std::string& host, int port);
int OpenTunnel(const std::string& proxyHost, int proxyPort, const std::string& targetHost,
               int targetPort);
// Closes the connection and returns false when a send fails.
bool SendText(int connection, const std::string& text);
// Reads the response header one byte at a time; returns the count stored (0..1024), NUL-terminated.
int ReadResponseHeader(int connection, char header[kHeaderLimit + 1]);
// Sends the GET request line by line and accepts only replies beginning with "HTTP/1.1 20".
// totalSize is set from Content-Length when it is 0 on entry. On success the next byte to
// receive is the first byte of the body. The Range line goes out only for a rangeStart above
// 0. statusCode, when given, receives the reply's status number, also for a refused reply (0
// when nothing or no status line came; -1 when a send failed, which has closed the
// connection), so a caller can tell a 200 from a 206.
bool SendGetRequest(int connection, const std::string& host, const std::string& folderUrl,
                    const std::string& fileName, uint32_t rangeStart, uint32_t& totalSize,
                    int* statusCode = nullptr);
// Body length from "Content-Length:"; 0 when absent, negative, or 2^31 and above.
int32_t ParseContentLength(const char* header);
void CloseConnection(int connection);
