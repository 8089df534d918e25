// SplitUrl and the URL reading under it, ParseContentLength and ContentRangeStartsAt: tables
// of inputs and the exact results.
#include <gtest/gtest.h>

#include <string>

#include "download/http/HttpClient.h"

namespace {

struct UrlCase {
  std::string url;
  std::string host, folder, file;
};

const UrlCase kUrls[] = {
    {"http://h/dir/f.exe", "h", "http://h/dir/", "f.exe"},
    {"http://localhost/download/OrvakQPSetup.exe", "localhost", "http://localhost/download/",
     "OrvakQPSetup.exe"},
    {"localhost/download/a.exe", "localhost", "localhost/download/", "a.exe"},  // no scheme
    {"a.exe", "", "", "a.exe"},                                 // no "/" at all
    {"http://host:8080/x/y.exe", "host:8080", "http://host:8080/x/", "y.exe"},  // port kept
    {"http://[::1]/x/y.exe", "[::1]", "http://[::1]/x/", "y.exe"},  // IPv6 in brackets
    {"http://[::1]:8080/x/y.exe", "[::1]:8080", "http://[::1]:8080/x/", "y.exe"},
    {"http://[2001:db8::7]/y.exe", "[2001:db8::7]", "http://[2001:db8::7]/", "y.exe"},
    {"http://h/f.exe?v=1&x=/y", "h", "http://h/f.exe?v=1&x=/", "y"},  // no query split
    {"http://h/get?f=a.exe", "h", "http://h/", "get?f=a.exe"},
    {"http://h/dir/", "h", "http://h/dir/", ""},
    {"http://h", "", "http://", "h"},                           // no "/" after the host
    {"http://", "", "http://", ""},
    {"", "", "", ""},
    {" \t\r\n http://h/a/b.exe \t\r\n", "h", "http://h/a/", "b.exe"},  // white space trimmed
    {"   ", "", "", ""},
    {"HTTP://H/a.exe", "HTTP:", "HTTP://H/", "a.exe"},          // the scheme is case-sensitive
    {"x http://h/a.exe", "h", "x http://h/", "a.exe"},          // "http://" found anywhere
    {"http://h/http://g/a.exe", "h", "http://h/http://g/", "a.exe"},  // only the first
    {"https://h:8443/d/a.exe", "h:8443", "https://h:8443/d/", "a.exe"},
    {"https://[::1]/a.exe", "[::1]", "https://[::1]/", "a.exe"},
    {"http://h/https://g/a.exe", "h", "http://h/https://g/", "a.exe"},  // the first of either
    {"https://h/http://g/a.exe", "h", "https://h/http://g/", "a.exe"},
    {"http://h/\xE4\xB8\x8B\xE8\xBD\xBD/\xE5\xAE\x89\xE8\xA3\x85.exe", "h",
     "http://h/\xE4\xB8\x8B\xE8\xBD\xBD/", "\xE5\xAE\x89\xE8\xA3\x85.exe"},
    // The space after a character (UTF-8, its last byte above 0x7F) is white space all the same.
    {"http://h/\xE5\xAE\x89 ", "h", "http://h/", "\xE5\xAE\x89"},
    {" \xE5\xAE\x89/\xE8\xA3\x85  ", "\xE5\xAE\x89", "\xE5\xAE\x89/", "\xE8\xA3\x85"},
};

// The one reading under SplitUrl: the scheme, and the port taken off the host.
TEST(ParseUrl, SchemeHostAndPort) {
  struct Case {
    std::string url;
    bool tls;
    std::string host;  // without its port
    std::string name;  // what the resolver is given for it
    int port;
    bool portWritten;
  };
  const Case cases[] = {
      {"http://h/a.exe", false, "h", "h", 80, false},
      {"https://h/a.exe", true, "h", "h", 443, false},
      {" https://h/a.exe", true, "h", "h", 443, false},
      {"HTTPS://h/a.exe", false, "HTTPS", "HTTPS", 0, true},  // the scheme is case-sensitive
      {"http://h/https://g/a", false, "h", "h", 80, false},
      {"https://h/http://g/a", true, "h", "h", 443, false},
      {"h/a.exe", false, "h", "h", 80, false},
      {"http://h:8080/a.exe", false, "h", "h", 8080, true},
      {"https://127.0.0.1:81/a.exe", true, "127.0.0.1", "127.0.0.1", 81, true},
      {"http://[::1]/a.exe", false, "[::1]", "::1", 80, false},
      {"http://[::1]:8080/a.exe", false, "[::1]", "::1", 8080, true},
      {"https://[2001:db8::7]:443/a", true, "[2001:db8::7]", "2001:db8::7", 443, true},
      {"http://::1/a.exe", false, "::1", "::1", 80, false},  // a bare IPv6 literal: no port
      {"http://[::1/a.exe", false, "[::1", "[::1", 80, false},  // unclosed: the resolver refuses
      {"http://[::1]x/a.exe", false, "[::1]x", "[::1]x", 80, false},
      {"", false, "", "", 80, false},
  };
  for (const Case& c : cases) {
    Url url = ParseUrl(c.url);
    EXPECT_EQ(url.Tls, c.tls) << "[" << c.url << "]";
    EXPECT_EQ(url.Host, c.host) << "[" << c.url << "]";
    EXPECT_EQ(WithoutBrackets(url.Host), c.name) << "[" << c.url << "]";
    EXPECT_EQ(url.Port, c.port) << "[" << c.url << "]";
    EXPECT_EQ(url.PortWritten, c.portWritten) << "[" << c.url << "]";
  }
}

TEST(SplitUrl, Table) {
  for (const UrlCase& c : kUrls) {
    std::string host = "old", folder = "old", file = "old";
    SplitUrl(c.url, host, folder, file);
    EXPECT_EQ(host, c.host) << "[" << c.url << "]";
    EXPECT_EQ(folder, c.folder) << "[" << c.url << "]";
    EXPECT_EQ(file, c.file) << "[" << c.url << "]";
  }
}

struct LengthCase {
  const char* header;
  int32_t length;
};

const LengthCase kLengths[] = {
    {"HTTP/1.1 200 OK\r\nContent-Length: 14382184\r\n\r\n", 14382184},
    {"HTTP/1.1 200 OK\r\n\r\n", 0},                                 // absent
    {"HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\n", 5},            // names in any case
    {"HTTP/1.1 200 OK\r\nContent-Length:5\r\n\r\n", 5},
    {"HTTP/1.1 200 OK\r\nContent-Length: \t 7 bytes\r\n\r\n", 7},    // stops at a non-digit
    {"HTTP/1.1 200 OK\r\nContent-Length: +9\r\n\r\n", 9},
    {"HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n", 0},          // no digits
    {"HTTP/1.1 200 OK\r\nContent-Length: \r\n9\r\n\r\n", 0},        // the value ends at CR LF
    {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", 3},  // the first
    {"HTTP/1.1 200 OK\r\nX-Content-Length: 8\r\nContent-Length: 9\r\n", 9},  // whole names
    {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 0},
    {"HTTP/1.1 200 OK\r\nContent-Length: 2147483647\r\n\r\n", 2147483647},  // 2^31 - 1
    // Byte counts are 32-bit: negative lengths and 2^31 or more count as no length.
    {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", 0},
    {"HTTP/1.1 200 OK\r\nContent-Length: -2147483648\r\n\r\n", 0},
    {"HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n", 0},
    {"HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n", 0},   // would wrap to 0 in 32 bits
    {"HTTP/1.1 200 OK\r\nContent-Length: 4294967301\r\n\r\n", 0},   // would wrap to 5
    {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999999\r\n\r\n", 0},
    {"HTTP/1.1 200 OK\r\nContent-Length: 12", 12},                   // cut header, no CR LF
    {"", 0},
};

TEST(ParseContentLength, Table) {
  for (const LengthCase& c : kLengths) {
    EXPECT_EQ(ParseContentLength(c.header), c.length) << "[" << c.header << "]";
  }
}

struct RangeCase {
  const char* header;
  uint32_t offset;
  bool startsThere;
};

const RangeCase kRanges[] = {
    {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1000-1999/2000\r\n\r\n", 1000, true},
    {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 900-1999/2000\r\n\r\n", 1000, false},
    {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-1999/2000\r\n\r\n", 1000, false},
    {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 10000-19999/20000\r\n\r\n", 1000, false},
    {"HTTP/1.1 206 Partial Content\r\n\r\n", 1000, true},  // none: nothing to hold against it
    {"HTTP/1.1 206 Partial Content\r\nContent-Range:bytes\t1000-1999/2000\r\n\r\n", 1000, true},
    {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes */2000\r\n\r\n", 1000, false},
    {"HTTP/1.1 206 Partial Content\r\nContent-Range: items 1000-1999/2000\r\n\r\n", 1000, false},
    {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1000\r\n\r\n", 1000, false},
    {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 4294968296-/1\r\n\r\n", 1000, false},
    {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 4294967295-4294967295/4294967296\r\n", 4294967295u, true},
};

TEST(ContentRangeStartsAt, Table) {
  for (const RangeCase& c : kRanges) {
    EXPECT_EQ(ContentRangeStartsAt(c.header, c.offset), c.startsThere)
        << "[" << c.header << "] at " << c.offset;
  }
}

}  // namespace
