// Natively the fixture runs scripts/package-server itself, one nginx per Start().
#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "sys/Files.h"
#include "tests/support/NginxServer.h"

namespace {

// One shell word, whatever the path holds.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // A quote cannot be escaped inside single quotes, so the word is closed, an escaped quote
    // added and the word reopened: a'b becomes 'a'\''b'.
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// Runs a command line and returns its standard output; exitCode gets its status.
std::string Run(const std::string& command, int* exitCode) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "re");
  if (!pipe) {
    *exitCode = -1;
    return output;
  }
  char chunk[256];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
  *exitCode = pclose(pipe);
  return output;
}

}  // namespace

bool NginxServer::Start(const std::string& rootFolder, int port, const std::string& directives) {
  Stop();
  error_.clear();
  std::string pattern = sys::TempFolder() + "nginx-test-XXXXXX";
  if (!mkdtemp(&pattern[0])) {
    error_ = "cannot make a temporary folder";
    return false;
  }
  folder_ = pattern;
  root_ = rootFolder;
  if (root_.empty()) {
    root_ = folder_ + "/root";
    std::filesystem::create_directories(root_);
  }
  std::string command = tls_.empty() ? std::string() : "PACKAGE_SERVER_TLS=" + Quoted(tls_) + " ";
  command += Quoted(PACKAGE_SERVER_SCRIPT) + " start " + Quoted(folder_ + "/server") +
                        " " + Quoted(root_) + " " + std::to_string(port);
  if (!directives.empty()) {
    std::string extra = folder_ + "/directives.conf";
    FILE* file = std::fopen(extra.c_str(), "wbe");
    if (file) {
      std::fputs(directives.c_str(), file);
      std::fputs("\n", file);
      std::fclose(file);
    }
    command += " " + Quoted(extra);
  }
  int exitCode = 0;
  std::string output = Run(command + " 2>&1", &exitCode);
  // The port is the last line printed; anything before it is a warning.
  size_t lastLine = output.find_last_of('\n', output.size() >= 2 ? output.size() - 2 : 0);
  lastLine = lastLine == std::string::npos ? 0 : lastLine + 1;
  int chosen = exitCode == 0 ? std::atoi(output.c_str() + lastLine) : 0;
  if (chosen <= 0) {
    error_ = "package-server did not start: " + output;
    std::filesystem::remove_all(folder_);
    folder_.clear();
    return false;
  }
  port_ = chosen;
  ownsProcess_ = true;
  logPath_ = folder_ + "/server/access.log";
  return true;
}

void NginxServer::Stop() {
  // The stop command is given a path inside folder_, so it runs before the folder is removed.
  if (ownsProcess_) {
    int exitCode = 0;
    Run(Quoted(PACKAGE_SERVER_SCRIPT) + " stop " + Quoted(folder_ + "/server") + " 2>&1",
        &exitCode);
    ownsProcess_ = false;
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    // The error_code form does not throw on a failed removal, which matters because the destructor
    // calls Stop().
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }
  port_ = 0;
  logPath_.clear();
}
