// The parts of the nginx fixture that are the same in both builds: reading the access log, and
// where the test TLS material is.
#include "tests/support/NginxServer.h"

#include <cstdio>
#include <cstdlib>

#include "sys/Files.h"

std::string TestTlsFile(const std::string& name) { return std::string(TEST_TLS_DIR) + "/" + name; }

std::string PassOnDirectives(int port) {
  return "location / { proxy_pass http://127.0.0.1:" + std::to_string(port) +
         "; proxy_http_version 1.1; proxy_buffering off; proxy_set_header Connection \"\"; }";
}

std::vector<std::string> NginxServer::LogLines() const {
  std::vector<std::string> lines;
  if (logPath_.empty()) return lines;
  FILE* file = std::fopen(logPath_.c_str(), "rb");
  if (!file) return lines;
  std::string line;
  int c;
  while ((c = std::fgetc(file)) != EOF) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += static_cast<char>(c);
    }
  }
  // A line without its newline is still being written: leave it for the next look.
  std::fclose(file);
  return lines;
}

// Lines look like: 127.0.0.1 [time] "GET /x HTTP/1.1" 206 95904 range="bytes=4096-" conn=3
bool NginxServer::ParseLogLine(const std::string& text, Request* request) {
  size_t open = text.find('"');
  size_t close = open == std::string::npos ? open : text.find("\" ", open + 1);
  size_t range = text.rfind(" range=\"");
  if (close == std::string::npos || range == std::string::npos || range < close) return false;
  request->line = text.substr(open + 1, close - open - 1);
  char* end = nullptr;
  request->status = static_cast<int>(std::strtol(text.c_str() + close + 2, &end, 10));
  request->bytes = std::strtoll(end, nullptr, 10);
  size_t valueStart = range + 8;
  size_t valueEnd = text.find('"', valueStart);
  if (valueEnd == std::string::npos) return false;
  request->range = text.substr(valueStart, valueEnd - valueStart);
  if (request->range == "-") request->range.clear();  // nginx's mark for "no such header"
  return true;
}

std::vector<NginxServer::Request> NginxServer::Requests() const {
  std::vector<Request> requests;
  for (const std::string& line : LogLines()) {
    Request request;
    if (ParseLogLine(line, &request)) requests.push_back(request);
  }
  return requests;
}

std::vector<NginxServer::Request> NginxServer::WaitForRequests(size_t count) const {
  std::vector<Request> requests = Requests();
  for (int i = 0; i < 500 && requests.size() < count; ++i) {
    sys::SleepMs(20);
    requests = Requests();
  }
  return requests;
}
