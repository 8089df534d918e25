// The one reading of a URL: a package URL as the job is given it, a redirect's Location, the
// URL a proxy is chosen for. Texts are bytes; nothing is decoded or escaped.
#pragma once
#include <string>

struct Url {
  bool Tls = false;          // https: every connection runs TLS once it is open
  std::string Authority;     // host and ":port" exactly as written
  std::string Host;          // as written, without its port (an IPv6 literal in brackets)
  int Port = 80;             // the one written, else the scheme's own (DefaultPort)
  bool PortWritten = false;  // the URL writes its port ("h:8080"): the Host line names it too
  std::string FolderUrl;     // the URL up to and including its last "/"
  std::string FileName;      // what follows the last "/"
};

// 80 for http, 443 for https.
int DefaultPort(bool tls);

// Reads a URL as a package URL is written, leniently: white space is trimmed from both ends;
// the scheme is the first "http://" or "https://" (lower case, anywhere), and the host is
// what follows it up to the next "/" (empty when none follows), with its ":port" taken off
// ("h:8080", "[::1]:8080"; a bare IPv6 literal keeps its colons); folder and file are cut at
// the last "/". Nothing is refused: a URL that names no server gives an empty host.
Url ParseUrl(const std::string& text);

// The URL a Location sends the request to, resolved against the current one: an absolute
// http or https URL (an IPv6 literal in brackets, a port after it) or an absolute path on the
// current server (which keeps its host and port as reached). False for anything else: no
// Location, a relative reference, another scheme, a user name in it, spaces or control
// bytes, a bad port or host, and a plain-http Location from a URL that runs TLS. A fragment
// is dropped.
bool ResolveLocation(const Url& current, const std::string& location, Url* next);

// The value of a request's Host line: the host, and the port when the URL writes one.
std::string HostLine(const Url& url);
// The URL as the request line carries it: folder and file.
std::string RequestUrl(const Url& url);
// The host as the resolver takes it: an IPv6 literal loses the brackets it is written in
// ("[::1]" is ::1); any other host is unchanged.
std::string WithoutBrackets(const std::string& host);
