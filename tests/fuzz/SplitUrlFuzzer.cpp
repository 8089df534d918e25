// SplitUrl on arbitrary text: folder and file name rebuild the trimmed URL, the folder ends
// with its last "/", the file name holds none, and the host follows the scheme rule.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "download/http/HttpClient.h"
#include "tests/fuzz/ReferenceParsers.h"

namespace {

void Require(bool condition, const char* what, const std::string& url) {
  if (!condition) {
    fprintf(stderr, "SplitUrl broke \"%s\" for [%s]\n", what, url.c_str());
    std::abort();
  }
}

bool AllSpace(const std::string& text) {
  for (unsigned char c : text)
    if (!std::isspace(c)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  // URLs are C strings in the program: nothing past a NUL exists.
  std::string url(reinterpret_cast<const char*>(data), size);
  url.resize(url.find('\0') == std::string::npos ? url.size() : url.find('\0'));
  std::string host, folder, file;
  SplitUrl(url, host, folder, file);
  std::string trimmed = folder + file;
  size_t at = url.find(trimmed);
  Require(at != std::string::npos, "folder + file name is a piece of the URL", url);
  // Only white space is trimmed. The piece may sit later than the first match when the
  // trimmed text also occurs inside the leading white space; search for a valid placement.
  bool placed = false;
  for (; at != std::string::npos && !placed; at = url.find(trimmed, at + 1)) {
    placed = AllSpace(url.substr(0, at)) && AllSpace(url.substr(at + trimmed.size()));
  }
  Require(placed, "only white space is removed from the ends", url);
  if (!trimmed.empty()) {
    Require(!std::isspace(static_cast<unsigned char>(trimmed[0])), "leading white space removed", url);
    unsigned char last = static_cast<unsigned char>(trimmed.back());
    Require(!std::isspace(last), "trailing white space removed", url);
  }
  Require(folder.empty() || folder.back() == '/', "folder URL ends with \"/\"", url);
  Require(file.find('/') == std::string::npos, "file name holds no \"/\"", url);
  Require(host == fuzzref::HostOf(trimmed), "host after the scheme, before the first \"/\"", url);
  return 0;
}
