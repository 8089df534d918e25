// Where a redirect's Location sends the next request: a table of Locations, each resolved
// against a URL, and the URL it gives or its refusal.
#include <gtest/gtest.h>

#include <string>

#include "download/base/Url.h"

namespace {

Url Current(bool tls = false) {
  return ParseUrl(std::string(tls ? "https" : "http") +
                  "://pkg.test:8080/download/OrvakQPSetup.exe");
}

TEST(ResolveLocation, Table) {
  struct Case {
    const char* location;
    bool tls;  // the current target runs TLS
    bool followed;
    // When followed: the next request's Host line, port, TLS and URL.
    const char* hostLine;
    int port;
    bool useTls;
    const char* url;
  };
  const Case cases[] = {
      {"http://cdn.test/files/a.exe", false, true, "cdn.test", 80, false,
       "http://cdn.test/files/a.exe"},
      {"http://cdn.test:81/a.exe?sig=x/y", false, true, "cdn.test:81", 81, false,
       "http://cdn.test:81/a.exe?sig=x/y"},
      {"HTTP://CDN.test/a.exe", false, true, "CDN.test", 80, false, "http://CDN.test/a.exe"},
      {"http://[::1]:8081/a.exe", false, true, "[::1]:8081", 8081, false,
       "http://[::1]:8081/a.exe"},
      {"http://[2001:db8::7]/a.exe", false, true, "[2001:db8::7]", 80, false,
       "http://[2001:db8::7]/a.exe"},
      {"http://cdn.test", false, true, "cdn.test", 80, false, "http://cdn.test/"},
      {"http://cdn.test?x=1", false, true, "cdn.test", 80, false, "http://cdn.test/?x=1"},
      {"/mirror/b.exe", false, true, "pkg.test:8080", 8080, false,
       "http://pkg.test:8080/mirror/b.exe"},
      {"/b.exe#part", false, true, "pkg.test:8080", 8080, false, "http://pkg.test:8080/b.exe"},
      // To TLS, and within it; never from it back to plain HTTP.
      {"https://cdn.test/a.exe", false, true, "cdn.test", 443, true, "https://cdn.test/a.exe"},
      {"https://cdn.test:8443/a.exe", true, true, "cdn.test:8443", 8443, true,
       "https://cdn.test:8443/a.exe"},
      {"/b.exe", true, true, "pkg.test:8080", 8080, true, "https://pkg.test:8080/b.exe"},
      {"http://cdn.test/a.exe", true, false, "", 0, false, ""},
      // Refused: nothing, a relative reference, another scheme, no host, a user name, a bad
      // port or host, bytes that would change the request line.
      {"", false, false, "", 0, false, ""},
      {"a.exe", false, false, "", 0, false, ""},
      {"../a.exe", false, false, "", 0, false, ""},
      {"//cdn.test/a.exe", false, false, "", 0, false, ""},
      {"ftp://cdn.test/a.exe", false, false, "", 0, false, ""},
      {"file:///etc/passwd", false, false, "", 0, false, ""},
      {"http:///a.exe", false, false, "", 0, false, ""},
      {"http://user:secret@cdn.test/a.exe", false, false, "", 0, false, ""},
      {"http://cdn.test:0/a.exe", false, false, "", 0, false, ""},
      {"http://cdn.test:65536/a.exe", false, false, "", 0, false, ""},
      {"http://cdn.test:8x/a.exe", false, false, "", 0, false, ""},
      {"http://cdn.test:/a.exe", false, false, "", 0, false, ""},
      {"http://[::1/a.exe", false, false, "", 0, false, ""},
      {"http://[::1]x/a.exe", false, false, "", 0, false, ""},
      {"http://cdn test/a.exe", false, false, "", 0, false, ""},
      {"/a b.exe", false, false, "", 0, false, ""},
      {"/a.exe HTTP/1.1\r\nX: y", false, false, "", 0, false, ""},
      {"/a\x7F.exe", false, false, "", 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    Url next;
    ASSERT_EQ(c.followed, ResolveLocation(Current(c.tls), c.location, &next));
    if (!c.followed) continue;
    EXPECT_EQ(c.hostLine, HostLine(next));
    EXPECT_EQ(c.port, next.Port);
    EXPECT_EQ(c.useTls, next.Tls);
    EXPECT_EQ(c.url, RequestUrl(next));
  }
}

// A URL without a port on a server reached on another one (the tests' seam) keeps the Host
// line the URL writes.
TEST(ResolveLocation, AbsolutePathKeepsTheServerAsReached) {
  Url current = ParseUrl("http://127.0.0.1/download/a.exe");
  current.Port = 41234;
  Url next;
  ASSERT_TRUE(ResolveLocation(current, "/other/b.exe", &next));
  EXPECT_EQ("127.0.0.1", HostLine(next));
  EXPECT_EQ(41234, next.Port);
  EXPECT_EQ("http://127.0.0.1/other/", next.FolderUrl);
  EXPECT_EQ("b.exe", next.FileName);
}

}  // namespace
