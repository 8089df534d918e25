// One random fault schedule of the soak, made from a run seed and the schedule's number alone,
// so any schedule can be replayed by itself (--seed S --only N).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/FaultProxy.h"

// The faults a soak draws only when asked (--faults altered,portal), as flags: replies that
// are not the file, which the engine does not yet take as the network's.
enum SoakExtraFaults : unsigned {
  kAlteredFaults = 1,  // a ranged request answered with a 206 that carries an HTML page
  kPortalFaults = 2,   // a captive portal for a while: every request gets its login page
};

// What the proxy does to one connection of a schedule.
struct SoakFault {
  enum Kind { None, Cut, Stall, Reset, Http10, IgnoreRange, Redirect, Altered, Portal };
  Kind kind = None;
  uint32_t atByte = 0;    // reply bytes passed on before a cut, stall or reset, header included
  unsigned stallMs = 0;   // silence before the stalled connection is closed
  bool redirect = false;  // Portal: a 302 to the login page instead of the page itself

  std::string Describe() const;
  // The proxy's plan for it, with the reply held to bytesPerSecond (0: as fast as it comes).
  // target: the request's URL, which a redirect points to with a query added.
  FaultProxy::Plan Plan(uint32_t bytesPerSecond, const std::string& target) const;
};

struct SoakSchedule {
  enum Replacement { NoReplacement, ReplaceThenRestore, ReplaceForGood };

  uint64_t runSeed = 0;
  int index = 0;
  uint32_t fileSize = 0;
  uint32_t bytesPerSecond = 0;       // per connection, at the proxy; 0: unlimited
  uint64_t contentSeed = 0;
  std::map<int, SoakFault> faults;   // one-off faults, by connection number
  SoakFault everyConnection;         // a fault that never goes away (kind None: there is none)
  Replacement replacement = NoReplacement;
  bool replacementSameSize = true;
  unsigned replaceAtMs = 0;
  unsigned restoreAtMs = 0;
  std::vector<std::pair<unsigned, unsigned>> pauses;  // (at ms, for ms)
  // Not 0: the job reaches the server through the fault proxy as its HTTP proxy, and the proxy
  // goes away at proxyGoneAtMs for this long (nothing listens on its port meanwhile).
  unsigned proxyGoneForMs = 0;
  unsigned proxyGoneAtMs = 0;
  unsigned deadlineMs = 0;           // by then the download must have ended
  // Over HTTPS: the job speaks TLS to an nginx that passes every request on to the proxy.
  bool overTls = false;
  // Not 0: from portalAtMs for this long every request meets a captive portal (`portal`).
  unsigned portalForMs = 0;
  unsigned portalAtMs = 0;
  SoakFault portal;

  // True when the fault never goes away: the right ending is a clean refusal.
  bool Persistent() const {
    return everyConnection.kind != SoakFault::None || replacement == ReplaceForGood;
  }
  // True when a reply that is not the file (an altered range, a portal) comes while the served
  // file stays the same: the job must then never end failed for a file failing its check.
  bool NotTheFileOnly() const;
  SoakFault FaultFor(int connection) const;
  std::string Describe() const;

  // extraFaults: SoakExtraFaults to draw as well, after every other draw, so that the rest of
  // the schedule stays what it is without them.
  static SoakSchedule Make(uint64_t runSeed, int index, unsigned extraFaults = 0);
};
