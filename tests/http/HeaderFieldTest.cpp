// Reading response-header fields: each by its whole name at the start of a line, in any letter
// case, never from inside another field's value or the status line.
#include <gtest/gtest.h>

#include "download/http/HeaderField.h"

namespace {

TEST(HeaderField, ContentLength) {
  struct Case {
    const char* header;
    int64_t length;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n", 1234},
      {"HTTP/1.1 200 OK\r\ncontent-length: 1234\r\n\r\n", 1234},
      {"HTTP/1.1 200 OK\r\nCONTENT-LENGTH:1234\r\n\r\n", 1234},
      {"HTTP/1.1 200 OK\r\nX-Note: Content-Length: 1000\r\n\r\n", -1},
      {"HTTP/1.1 200 OK\r\nX-Note: Content-Length: 1000\r\nContent-Length: 7\r\n\r\n", 7},
      {"HTTP/1.1 200 OK\r\nX-Content-Length: 9\r\n\r\n", -1},
      {"HTTP/1.1 200 OK\r\nContent-Lengths: 9\r\n\r\n", -1},
      {"HTTP/1.1 200 OK Content-Length: 9\r\n\r\n", -1},  // the status line is no field
      {"HTTP/1.1 200 OK\r\nContent-Length : 9\r\n\r\n", -1},  // no space before the colon
      {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", -1},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", kLengthBeyond32Bits},
  };
  for (const Case& c : cases) EXPECT_EQ(ContentLengthValue(c.header), c.length) << c.header;
}

TEST(HeaderField, ContentRange) {
  struct Case {
    const char* header;
    uint32_t offset;
    bool startsThere;
  };
  const Case cases[] = {
      {"HTTP/1.1 206 P\r\nContent-Range: bytes 4096-8191/9000\r\n\r\n", 4096, true},
      {"HTTP/1.1 206 P\r\ncontent-range: bytes 4096-8191/9000\r\n\r\n", 4096, true},
      // Another range in lower case is another range, not a header without one.
      {"HTTP/1.1 206 P\r\ncontent-range: bytes 0-8191/9000\r\n\r\n", 4096, false},
      {"HTTP/1.1 206 P\r\nCONTENT-RANGE: Bytes 4096-8191/9000\r\n\r\n", 4096, true},
      {"HTTP/1.1 206 P\r\nX-Note: Content-Range: bytes 0-1/2\r\nContent-Range: bytes 5-9/10\r\n\r\n",
       5, true},
      {"HTTP/1.1 206 P\r\nX-Note: Content-Range: bytes 0-1/2\r\n\r\n", 5, true},
      {"HTTP/1.1 206 P\r\n\r\n", 5, true},
      {"HTTP/1.1 206 P\r\nContent-Range: items 5-9/10\r\n\r\n", 5, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ContentRangeStartsAt(c.header, c.offset), c.startsThere) << c.header;
}

TEST(HeaderField, NamedValues) {
  struct Case {
    const char* header;
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"HTTP/1.1 302 F\r\nlocation: http://h/b\r\n\r\n", "Location", "http://h/b"},
      {"HTTP/1.1 302 F\r\nX-Location: /a\r\nLocation:  /b \r\n\r\n", "Location", "/b"},
      {"HTTP/1.1 302 F\r\nX-Note: Location: /a\r\n\r\n", "Location", ""},
      {"HTTP/1.1 503 S\r\nretry-after: 120\r\n\r\n", "Retry-After", "120"},
      {"HTTP/1.1 503 S\r\nDATE: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n", "Date",
       "Sun, 06 Nov 1994 08:49:37 GMT"},
      {"HTTP/1.1 503 S\r\nX-Date: x\r\n\r\n", "Date", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HeaderValue(c.header, c.name), c.value) << c.header;
}

TEST(HeaderField, TransferCoding) {
  struct Case {
    const char* header;
    bool coded;
  };
  const Case cases[] = {
      {"HTTP/1.1 206 P\r\nTransfer-Encoding: chunked\r\n\r\n", true},
      {"HTTP/1.1 206 P\r\ntransfer-encoding: chunked\r\n\r\n", true},
      {"HTTP/1.1 206 P\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", true},
      {"HTTP/1.1 206 P\r\nTransfer-Encoding:  Identity \r\n\r\n", false},
      {"HTTP/1.1 206 P\r\nX-Transfer-Encoding: chunked\r\n\r\n", false},
      {"HTTP/1.1 206 P\r\nX-Note: Transfer-Encoding: chunked\r\n\r\n", false},
      {"HTTP/1.1 206 P\r\n\r\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(InTransferCoding(c.header), c.coded) << c.header;
}

}  // namespace
