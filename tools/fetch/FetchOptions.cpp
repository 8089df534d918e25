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
  if (*end != '\0' || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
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
  if (hex.size() != 64) return false;
  *digest = hex;
  return true;
}

// Well-formed UTF-8: every character in its shortest form, no surrogate, none above U+10FFFF.
// The job would ask for anything else with U+FFFD in its place: another file than the one meant.
bool IsUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    unsigned long least = 0, code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, least = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, least = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, least = 0x10000, code = lead & 0x07;
    } else {
      return false;  // a continuation byte where a character should start, or 0xF8 and up
    }
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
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
      if (!IsUtf8(arg)) {
        *error = "the URL is not valid UTF-8: give its characters in UTF-8, or %-encoded";
        return false;
      }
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
