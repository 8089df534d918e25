// fault-proxy [--gate FILE] LISTEN UPSTREAM LOG PLAN
// The fault proxy for scripts: listens on 127.0.0.1:LISTEN (0: a free port), forwards to
// 127.0.0.1:UPSTREAM and does to each connection what PLAN says. LOG receives "listening on
// PORT" once, then "request TARGET" as each request arrives. Runs until SIGTERM or SIGINT.
//
// PLAN: comma-separated rules KIND[@BYTES][/MS]; a rule "N=KIND..." is for connection N alone
// (from 0), a rule without N= for every other one. BYTES is the fault's byte count or status,
// MS the pause between trickled bytes or the length of a stall.
//   pass  cut@N  stall@N[/MS]  reset@N  http1.0  ignore-range  status@CODE  trickle-header/MS
//   trickle-body/MS  shift-range@N  oversized-header  length@N  gate[/MS]
// e.g. "trickle-header/4000", or "0=pass,1=cut@1000,status@503".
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
};

bool ParseKind(const std::string& name, FaultProxy::Fault* fault) {
  using Fault = FaultProxy::Fault;
  static const std::map<std::string, Fault> kinds = {
      {"pass", Fault::None},          {"cut", Fault::CutAfter},
      {"stall", Fault::StallAfter},   {"reset", Fault::ResetAfter},
      {"http1.0", Fault::Http10},     {"ignore-range", Fault::IgnoreRange},
      {"status", Fault::Status},      {"trickle-header", Fault::TrickleHeader},
      {"trickle-body", Fault::TrickleBody}, {"shift-range", Fault::ShiftRange},
      {"oversized-header", Fault::OversizedHeader}, {"length", Fault::LengthOverride}};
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
    long long connection = 0;
    if (equals == std::string::npos)
      rules->every = plan;
    else if (ParseNumber(rule.substr(0, equals), &connection))
      rules->byConnection[static_cast<int>(connection)] = plan;
    else
      return false;
    begin = end + 1;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long long listen = 0, upstream = 0;
  std::string gateFile;
  if (argc > 2 && strcmp(argv[1], "--gate") == 0) {
    gateFile = argv[2];
    argc -= 2;
    argv += 2;
  }
  Rules rules;
  if (argc != 5 || !ParseNumber(argv[1], &listen) || !ParseNumber(argv[2], &upstream) ||
      !ParseRules(argv[4], gateFile, &rules)) {
    fprintf(stderr,
            "usage: fault-proxy [--gate FILE] LISTEN UPSTREAM LOG PLAN (see the source's head)\n");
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
  FaultProxy proxy;
  auto policy = [&rules, log](const FaultProxy::Request& request) {
    fprintf(log, "request %s\n", request.target.c_str());
    fflush(log);
    auto found = rules.byConnection.find(request.connection);
    return found == rules.byConnection.end() ? rules.every : found->second;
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
