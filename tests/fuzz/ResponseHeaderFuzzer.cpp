// Feeds arbitrary server replies through a real socket pair into the response-header reader
// and the request/acceptance step, and checks what they must guarantee: the count and the NUL,
// the exact bytes stored, the body left untouched in the connection, acceptance exactly for
// replies that begin with "HTTP/1.1 20", and the length taken only when none was known.
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "download/http/HttpClient.h"
#include "tests/fuzz/ReferenceParsers.h"

namespace {

const size_t kLargestReply = 8192;  // well below a socket pair's buffer, so writes never block

void Require(bool condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "broken guarantee: %s\n", what);
    std::abort();
  }
}

// A connected pair: client[0] is the engine's end, client[1] the server's. The whole reply
// is written and the server's sending side shut, so every read ends.
struct Pair {
  int ends[2] = {-1, -1};
  explicit Pair(const uint8_t* reply, size_t size) {
    Require(socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0, "socketpair");
    size_t sent = 0;
    while (sent < size) {
      ssize_t n = write(ends[1], reply + sent, size - sent);
      Require(n > 0, "write reply");
      sent += static_cast<size_t>(n);
    }
    shutdown(ends[1], SHUT_WR);
  }
  ~Pair() {
    if (ends[0] >= 0) close(ends[0]);
    close(ends[1]);
  }
  std::string Rest() {  // what is still unread on the engine's end
    std::string rest;
    char chunk[4096];
    ssize_t n;
    while ((n = read(ends[0], chunk, sizeof chunk)) > 0) rest.append(chunk, static_cast<size_t>(n));
    return rest;
  }
};

void CheckHeaderRead(const uint8_t* data, size_t size) {
  Pair pair(data, size);
  char header[kHeaderLimit + 1];
  std::memset(header, 'x', sizeof header);
  int count = ReadResponseHeader(pair.ends[0], header);
  size_t expected = fuzzref::HeaderCount(data, size);
  Require(count >= 0 && count <= kHeaderLimit, "count within 0..1024");
  Require(static_cast<size_t>(count) == expected, "stops after CR LF CR LF, 1024 bytes or the end");
  Require(header[count] == '\0', "NUL after the stored bytes");
  Require(std::memcmp(header, data, static_cast<size_t>(count)) == 0, "stores the bytes received");
  Require(pair.Rest() == std::string(reinterpret_cast<const char*>(data) + count, size - count),
          "no body byte taken from the connection");
}

// A Transfer-Encoding field other than "identity" (in any case), trimmed of spaces and tabs.
bool Coded(const std::string& header) {
  std::string value;
  if (!fuzzref::FieldValue(header.c_str(), "Transfer-Encoding", &value)) return false;
  size_t begin = value.find_first_not_of(" \t");
  if (begin == std::string::npos) return false;
  value = value.substr(begin, value.find_last_not_of(" \t") - begin + 1);
  for (char& c : value) c = char(std::tolower(static_cast<unsigned char>(c)));
  return value != "identity";
}

void CheckRequest(const uint8_t* data, size_t size, uint32_t knownTotal, uint32_t rangeStart) {
  Pair pair(data, size);
  uint32_t total = knownTotal;
  bool accepted = SendGetRequest(pair.ends[0], "localhost", "http://localhost/download/",
                                 "OrvakQPSetup.exe", rangeStart, total);
  size_t count = fuzzref::HeaderCount(data, size);
  std::string header(reinterpret_cast<const char*>(data), count);
  bool success = header.compare(0, 11, "HTTP/1.1 20") == 0;
  // A 206 must answer the range asked, with the bytes themselves.
  if (success && header[11] == '6' &&
      (!fuzzref::ContentRangeStartsAt(header.c_str(), rangeStart) || Coded(header)))
    success = false;
  Require(accepted == success,
          "accepted exactly when the reply begins with \"HTTP/1.1 20\" (a 206 for the range "
          "asked, in no transfer coding)");
  if (accepted) {
    uint32_t want = knownTotal ? knownTotal : static_cast<uint32_t>(fuzzref::ContentLength(header.c_str()));
    Require(total == want, "length taken from Content-Length only when none was known");
    Require(pair.Rest() == std::string(reinterpret_cast<const char*>(data) + count, size - count),
            "the body starts right after the header");
  } else {
    Require(total == knownTotal, "a refused reply leaves the total alone");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kLargestReply) return 0;
  CheckHeaderRead(data, size);
  CheckRequest(data, size, 0, 0);
  CheckRequest(data, size, 14382184, 4096);
  return 0;
}
