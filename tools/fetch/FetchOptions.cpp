#include "tools/fetch/FetchOptions.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "download/route/ProxyRoute.h"

const char kFetchUsage[] =
    "The file is checked only against --sha256: a publisher's signature (the installer's\n"
    "PublisherKeySha256 setting) is checked by the installer on Windows alone.\n"
    "Without --proxy the file comes through the system's proxy settings (natively http_proxy,\n"
    "https_proxy and no_proxy; on Windows the Internet settings), if any.\n"
    "--monitor prints each change of what the installer's window would say.\n"
    "usage: fetch [--segments N] [--sha256 HEX] [--give-up SECONDS] [--port N] "
    "[--proxy HOST:PORT] [--monitor] URL";

namespace {

// A whole decimal number within [low, high], nothing else.
bool ParseNumber(const char* text, long low, long high, long* value) {
  if (!text || !*text) return false;
  char* end = nullptr;
  long parsed = std::strtol(text, &end, 10);
  // strtol alone would take leading blanks or a sign and stop quietly at trailing text. The two
  // tests refuse " 5", "+5" and "5x".
  if (*end != '\0' || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  // A number too large for long comes back from strtol as LONG_MAX, which is above the upper bound
  // of every caller here, so it is refused as well.
  if (parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

bool ParseDigest(const char* text, std::string* digest) {
  std::string hex;
  for (const char* p = text; *p; ++p) {
    if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
    hex += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  }
  // An empty value fails here too, so --sha256 "" is an error and does not silently turn the check
  // off.
  if (hex.size() != 64) return false;
  *digest = hex;
  return true;
}

}  // namespace

bool ParseFetchOptions(int argc, char** argv, FetchOptions* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    long number = 0;
    if (std::strcmp(arg, "--segments") == 0) {
      // The job itself takes 1 to 20 and quietly turns anything else into 1.
      if (!ParseNumber(value, 1, 20, &number)) {
        *error = "--segments wants a number from 1 to 20";
        return false;
      }
      options->segments = static_cast<int>(number);
      ++i;
    } else if (std::strcmp(arg, "--sha256") == 0) {
      if (!value || !ParseDigest(value, &options->sha256)) {
        *error = "--sha256 wants 64 hex digits";
        return false;
      }
      ++i;
    } else if (std::strcmp(arg, "--give-up") == 0) {
      if (!ParseNumber(value, 1, 24L * 3600, &number)) {
        *error = "--give-up wants a whole number of seconds from 1 to 86400";
        return false;
      }
      options->giveUpMs = static_cast<unsigned>(number) * 1000u;
      ++i;
    } else if (std::strcmp(arg, "--port") == 0) {
      if (!ParseNumber(value, 1, 65535, &number)) {
        *error = "--port wants a number from 1 to 65535";
        return false;
      }
      options->port = static_cast<int>(number);
      ++i;
    } else if (std::strcmp(arg, "--proxy") == 0) {
      ProxyRoute route;
      if (!value || !ParseProxyAddress(value, &route)) {
        *error = "--proxy wants HOST:PORT, the port from 1 to 65535";
        return false;
      }
      options->proxy = value;
      ++i;
    } else if (std::strcmp(arg, "--monitor") == 0) {
      options->monitor = true;
    } else if (arg[0] == '-' && arg[1] == '-') {
      *error = std::string("unknown option ") + arg;
      return false;
    } else if (options->url.empty()) {
      options->url = arg;
    } else {
      *error = "only one URL, please";
      return false;
    }
  }
  if (options->url.empty()) {
    *error = "no URL given";
    return false;
  }
  return true;
}
