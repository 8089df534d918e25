// Under Wine the test's command runs through tests/support/with-package-server, which has
// started nginx already; Start() takes that server, described by the environment.
#include <cstdlib>

#include "tests/support/NginxServer.h"

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

bool NginxServer::Start(const std::string& rootFolder, int port, const std::string& directives) {
  Stop();
  error_.clear();
  int served = std::atoi(Environment("PACKAGE_SERVER_PORT").c_str());
  if (served <= 0) {
    error_ = "no package server: run this test through tests/support/with-package-server";
    return false;
  }
  std::string servedRoot = Environment("PACKAGE_SERVER_ROOT");
  // That one nginx cannot be moved to another folder, port or configuration.
  if (!rootFolder.empty() && rootFolder != servedRoot) {
    error_ = "under Wine the server serves its own folder: leave rootFolder empty, use Root()";
    return false;
  }
  if (port != 0 && port != served) {
    error_ = "under Wine the server's port is " + std::to_string(served);
    return false;
  }
  if (directives != Environment("PACKAGE_SERVER_DIRECTIVES")) {
    error_ = "under Wine set the nginx directives in the test's PACKAGE_SERVER_DIRECTIVES";
    return false;
  }
  if (!tls_.empty() && Environment("PACKAGE_SERVER_TLS").empty()) {
    error_ = "under Wine set the server's certificate in the test's PACKAGE_SERVER_TLS";
    return false;
  }
  port_ = served;
  root_ = servedRoot;
  logPath_ = Environment("PACKAGE_SERVER_LOG");
  return true;
}

void NginxServer::Stop() {
  // The wrapper stops nginx after the test program has ended.
  port_ = 0;
  logPath_.clear();
}
