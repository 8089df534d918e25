// fault-proxy [--gate FILE] [--portal FILE] LISTEN UPSTREAM LOG PLAN
// The fault proxy for scripts: listens on 127.0.0.1:LISTEN (0: a free port), forwards to
// 127.0.0.1:UPSTREAM and does to each connection what PLAN says. LOG receives "listening on
// PORT" once, then "request TARGET" as each request arrives, followed by "answered KIND" when
// a reply that is not the file (altered, page, portal-302) went in its place. Runs until
// SIGTERM or SIGINT.
//
// PLAN: comma-separated rules KIND[@BYTES][/MS]; a rule "N=KIND..." is for connection N alone
// (from 0), a rule "1inN=KIND..." for one ranged request in N (the Nth, the 2Nth... in the
// order they arrive), a rule without either for every other one. BYTES is the fault's byte
// count or status, MS the pause between trickled bytes or the length of a stall.
//   pass  cut@N  stall@N[/MS]  reset@N  http1.0  ignore-range  status@CODE  trickle-header/MS
//   trickle-body/MS  shift-range@N  oversized-header  length@N  gate[/MS]
//   altered     the server's 206 (its Content-Range) with a 128-byte HTML page for body
//   page        a 200 with that HTML page, without asking the server
//   portal-302  a 302 to /portal/login.html, which then gets the page
// e.g. "trickle-header/4000", "0=pass,1=cut@1000,status@503", "1in3=altered" or "0=page".
//
// --portal FILE: while FILE exists, every request meets a captive portal instead of PLAN: the
// page, or the redirect to it when FILE says "302". Removing FILE lets the line through.
//
// gate: the reply passes at full speed up to the number of bytes written in FILE, read again
// as the reply goes, or whole once FILE says "open" or is gone; past that 1 KiB every MS
// (250: 4 KiB/s), so that a script holds a phase of a download as long as it needs by
// rewriting FILE (write a new file and rename it over FILE, so it is never read half-written).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "sys/Files.h"
#include "sys/Net.h"
#include "tests/support/FaultProxy.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

struct Rules {
  FaultProxy::Plan every;
  std::map<int, FaultProxy::Plan> byConnection;
  int oneIn = 0;               // not 0: one ranged request in oneIn gets `ranged`
  FaultProxy::Plan ranged;
};

bool ParseKind(const std::string& name, FaultProxy::Fault* fault) {
  using Fault = FaultProxy::Fault;
  static const std::map<std::string, Fault> kinds = {
      {"pass", Fault::None},          {"cut", Fault::CutAfter},
      {"stall", Fault::StallAfter},   {"reset", Fault::ResetAfter},
      {"http1.0", Fault::Http10},     {"ignore-range", Fault::IgnoreRange},
      {"status", Fault::Status},      {"trickle-header", Fault::TrickleHeader},
      {"trickle-body", Fault::TrickleBody}, {"shift-range", Fault::ShiftRange},
      {"oversized-header", Fault::OversizedHeader}, {"length", Fault::LengthOverride},
      {"altered", Fault::AlteredRange}, {"page", Fault::Page},
      {"portal-302", Fault::PortalRedirect}};
  auto found = kinds.find(name);
  if (found == kinds.end()) return false;
  *fault = found->second;
  return true;
}

// A whole decimal number, nothing before or after it.
bool ParseNumber(const std::string& text, long long* value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
      text.size() > 12)
    return false;
  *value = atoll(text.c_str());
  return true;
}

// The gate's budget in FILE: a byte count, or -1 (no limit) for "open" or no file. A file
// that says anything else holds the reply at the trickle.
int64_t GateBudget(const std::string& file) {
  FILE* f = fopen(file.c_str(), "re");
  if (!f) return -1;
  char text[32] = "";
  size_t got = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  text[got] = 0;
  if (strncmp(text, "open", 4) == 0) return -1;
  return atoll(text);
}

// gate[/MS], with the budget in gateFile.
bool ParseGate(const std::string& head, const std::string& gateFile, FaultProxy::Plan* plan) {
  if (head != "gate" || gateFile.empty()) return false;
  plan->gate = [gateFile] { return GateBudget(gateFile); };
  plan->trickleBytes = 1024;
  plan->trickleMs = 250;
  return true;
}

// The number after "@" means what the kind makes of it: a status, an offset, a length, or else
// a byte count.
void SetNumber(long long number, FaultProxy::Plan* plan) {
  using Fault = FaultProxy::Fault;
  switch (plan->fault) {
    case Fault::Status: plan->status = static_cast<int>(number); break;
    case Fault::ShiftRange: plan->rangeFrom = static_cast<uint32_t>(number); break;
    case Fault::LengthOverride: plan->contentLength = number; break;
    default: plan->byteCount = number; break;
  }
}

// KIND[@BYTES][/MS]
bool ParsePlan(const std::string& text, const std::string& gateFile, FaultProxy::Plan* plan) {
  size_t slash = text.find('/');
  std::string head = text.substr(0, slash);
  size_t at = head.find('@');
  if (head.compare(0, 4, "gate") == 0) {
    if (!ParseGate(head, gateFile, plan)) return false;
  } else if (!ParseKind(head.substr(0, at), &plan->fault)) {
    return false;
  }
  long long number = 0;
  if (at != std::string::npos) {
    if (!ParseNumber(head.substr(at + 1), &number)) return false;
    SetNumber(number, plan);
  }
  if (slash != std::string::npos) {
    if (!ParseNumber(text.substr(slash + 1), &number)) return false;
    plan->trickleMs = static_cast<unsigned>(number);
    plan->stallMs = static_cast<unsigned>(number);
  }
  return true;
}

bool ParseRules(const std::string& text, const std::string& gateFile, Rules* rules) {
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find(',', begin);
    if (end == std::string::npos) end = text.size();
    std::string rule = text.substr(begin, end - begin);
    size_t equals = rule.find('=');
    FaultProxy::Plan plan;
    if (!ParsePlan(rule.substr(equals == std::string::npos ? 0 : equals + 1), gateFile, &plan))
      return false;
    long long number = 0;
    std::string selector = equals == std::string::npos ? std::string() : rule.substr(0, equals);
    if (equals == std::string::npos) {
      rules->every = plan;
    } else if (selector.compare(0, 3, "1in") == 0 && ParseNumber(selector.substr(3), &number) &&
               number >= 1) {
      rules->oneIn = static_cast<int>(number);
      rules->ranged = plan;
    } else if (ParseNumber(selector, &number)) {
      rules->byConnection[static_cast<int>(number)] = plan;
    } else {
      return false;
    }
    begin = end + 1;
  }
  return true;
}

// The portal's plan while FILE exists: the page, or the redirect when FILE says "302".
bool PortalPlan(const std::string& file, FaultProxy::Plan* plan) {
  if (file.empty()) return false;
  FILE* f = fopen(file.c_str(), "r");
  if (!f) return false;
  char text[8] = "";
  size_t got = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  text[got] = 0;
  plan->fault = strncmp(text, "302", 3) == 0 ? FaultProxy::Fault::PortalRedirect
                                             : FaultProxy::Fault::Page;
  return true;
}

const char* NotTheFile(FaultProxy::Fault fault) {
  switch (fault) {
    case FaultProxy::Fault::AlteredRange: return "altered";
    case FaultProxy::Fault::Page: return "page";
    case FaultProxy::Fault::PortalRedirect: return "portal-302";
    default: return nullptr;
  }
}

// What PLAN (or the portal) gives one request; ranged counts the ranged requests so far.
FaultProxy::Plan PlanFor(const Rules& rules, const std::string& portalFile,
                         const FaultProxy::Request& request, int* ranged) {
  FaultProxy::Plan plan;
  if (PortalPlan(portalFile, &plan)) return plan;
  if (request.hasRange) ++*ranged;
  auto found = rules.byConnection.find(request.connection);
  if (found != rules.byConnection.end()) return found->second;
  if (request.hasRange && rules.oneIn && *ranged % rules.oneIn == 0) return rules.ranged;
  return rules.every;
}

}  // namespace

int main(int argc, char** argv) {
  long long listen = 0, upstream = 0;
  std::string gateFile, portalFile;
  while (argc > 2 && (strcmp(argv[1], "--gate") == 0 || strcmp(argv[1], "--portal") == 0)) {
    (strcmp(argv[1], "--gate") == 0 ? gateFile : portalFile) = argv[2];
    argc -= 2;
    argv += 2;
  }
  Rules rules;
  if (argc != 5 || !ParseNumber(argv[1], &listen) || !ParseNumber(argv[2], &upstream) ||
      !ParseRules(argv[4], gateFile, &rules)) {
    fprintf(stderr,
            "usage: fault-proxy [--gate FILE] [--portal FILE] LISTEN UPSTREAM LOG PLAN (see the "
            "source's head)\n");
    return 2;
  }
  FILE* log = fopen(argv[3], "ae");
  if (!log) {
    fprintf(stderr, "fault-proxy: cannot write %s\n", argv[3]);
    return 1;
  }
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  sys::NetStartup();
  int ranged = 0;  // the proxy calls the policy under its lock, one request at a time
  FaultProxy proxy;
  auto policy = [&rules, &portalFile, &ranged, log](const FaultProxy::Request& request) {
    FaultProxy::Plan plan = PlanFor(rules, portalFile, request, &ranged);
    fprintf(log, "request %s\n", request.target.c_str());
    if (const char* kind = NotTheFile(plan.fault)) fprintf(log, "answered %s\n", kind);
    fflush(log);
    return plan;
  };
  if (!proxy.Start(static_cast<int>(upstream), policy, static_cast<int>(listen))) {
    fprintf(stderr, "fault-proxy: cannot listen on port %lld\n", listen);
    return 1;
  }
  fprintf(log, "listening on %d\n", proxy.Port());
  fflush(log);
  while (!g_stop) sys::SleepMs(100);
  proxy.Stop();
  fclose(log);
  return 0;
}
