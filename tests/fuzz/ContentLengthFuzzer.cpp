// ParseContentLength against the plain re-statement of its rule, on arbitrary header text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "download/http/HttpClient.h"
#include "tests/fuzz/ReferenceParsers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;
  // Headers reach the parser as NUL-terminated text of at most 1024 bytes.
  std::string header(reinterpret_cast<const char*>(data), size > 1024 ? 1024 : size);
  int32_t got = ParseContentLength(header.c_str());
  int32_t want = fuzzref::ContentLength(header.c_str());
  if (got != want) {
    fprintf(stderr, "ParseContentLength gave %d, the rule gives %d\n", got, want);
    std::abort();
  }
  return 0;
}
