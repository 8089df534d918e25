// The fetch driver's command line: [--segments N] [--sha256 HEX] [--give-up SECONDS]
// [--port N] [--proxy HOST:PORT] [--monitor] URL.
#pragma once
#include <string>

struct FetchOptions {
  int segments = 4;
  std::string sha256;      // lower-case hex; empty: the file is not checked
  unsigned giveUpMs = 0;   // 0: no limit, the job keeps trying as long as it runs
  std::string proxy;       // HOST:PORT, in place of the system's proxy settings; empty: those
  int port = 0;            // the package server's port: 0 is the URL's (80, 443 for https)
  bool monitor = false;    // print what the installer's window would say, as it changes
  std::string url;
};

// Fills options from argv. False with a one-line reason in error for anything it cannot use.
bool ParseFetchOptions(int argc, char** argv, FetchOptions* options, std::string* error);

extern const char kFetchUsage[];
