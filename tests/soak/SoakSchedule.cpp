#include "tests/soak/SoakSchedule.h"

#include <random>

namespace {

const unsigned kReceiveTimeOutMs = 5000;
const int kSegments = 4;

// Roughly what the reply header of nginx takes, so that cuts fall into headers and bodies alike.
const uint32_t kHeaderBytes = 260;

uint32_t Between(std::mt19937_64& random, uint32_t low, uint32_t high) {
  return std::uniform_int_distribution<uint32_t>(low, high)(random);
}

bool Chance(std::mt19937_64& random, double p) {
  return std::uniform_real_distribution<double>(0, 1)(random) < p;
}

uint32_t FileSize(std::mt19937_64& random) {
  uint32_t pick = Between(random, 0, 99);
  if (pick < 10) return Between(random, 1, 8);  // fewer bytes than segments: empty ranges
  if (pick < 30) return Between(random, 9, 4096);
  if (pick < 60) return Between(random, 4097, 256 * 1024);
  return Between(random, 256 * 1024, 4 * 1024 * 1024);
}

SoakFault OneFault(std::mt19937_64& random, uint32_t fileSize) {
  SoakFault fault;
  uint32_t pick = Between(random, 0, 99);
  fault.kind = pick < 40 ? SoakFault::Cut
             : pick < 50 ? SoakFault::Stall
             : pick < 70 ? SoakFault::Reset
             : pick < 85 ? SoakFault::Http10
                         : SoakFault::IgnoreRange;
  fault.atByte = Between(random, 0, kHeaderBytes + fileSize / kSegments + 1);
  if (fault.kind == SoakFault::Stall) fault.stallMs = Between(random, kReceiveTimeOutMs + 500, 7000);
  return fault;
}

}  // namespace

std::string SoakFault::Describe() const {
  switch (kind) {
    case Cut: return "cut@" + std::to_string(atByte);
    case Stall: return "stall@" + std::to_string(atByte) + "/" + std::to_string(stallMs) + "ms";
    case Reset: return "reset@" + std::to_string(atByte);
    case Http10: return "http1.0";
    case IgnoreRange: return "200-for-range";
    case Redirect: return "redirect";
    case Altered: return "altered-206";
    case Portal: return redirect ? "portal-302" : "portal";
    default: return "none";
  }
}

FaultProxy::Plan SoakFault::Plan(uint32_t bytesPerSecond, const std::string& target) const {
  using Fault = FaultProxy::Fault;
  FaultProxy::Plan plan;
  switch (kind) {
    case Cut: plan.fault = Fault::CutAfter; break;
    case Stall: plan.fault = Fault::StallAfter; break;
    case Reset: plan.fault = Fault::ResetAfter; break;
    case Http10: plan.fault = Fault::Http10; break;
    case IgnoreRange: plan.fault = Fault::IgnoreRange; break;
    case Altered: plan.fault = Fault::AlteredRange; break;
    case Portal:
      plan.fault = redirect ? Fault::PortalRedirect : Fault::Page;
      return plan;
    case Redirect: {
      // To the same file on the same server, by its path alone, so through the proxy again.
      size_t scheme = target.find("://");
      size_t path = target.find('/', scheme == std::string::npos ? 0 : scheme + 3);
      std::string location = path == std::string::npos ? "/" : target.substr(path);
      location += location.find('?') == std::string::npos ? "?moved" : "&moved";
      plan.fault = Fault::Status;
      plan.status = 302;
      plan.headerLines = "Location: " + location + "\r\n";
      return plan;
    }
    default: break;
  }
  plan.byteCount = atByte;
  plan.countHeader = true;  // cuts fall into headers and bodies alike
  plan.stallMs = stallMs;
  plan.bytesPerSecond = bytesPerSecond;
  return plan;
}

bool SoakSchedule::NotTheFileOnly() const {
  if (replacement != NoReplacement) return false;
  if (portalForMs) return true;
  for (const auto& f : faults)
    if (f.second.kind == SoakFault::Altered) return true;
  return false;
}

SoakFault SoakSchedule::FaultFor(int connection) const {
  if (everyConnection.kind != SoakFault::None) return everyConnection;
  auto found = faults.find(connection);
  return found == faults.end() ? SoakFault() : found->second;
}

namespace {

// The extra faults, drawn last. An altered reply strikes one or two connections of the
// segments' first requests or of those after restarts; a portal stands in front of the server
// for a while, mostly while the file comes.
void DrawExtraFaults(std::mt19937_64& random, unsigned extraFaults, unsigned transferMs,
                     SoakSchedule* s) {
  if ((extraFaults & kAlteredFaults) && !s->Persistent() && Chance(random, 0.3)) {
    int count = static_cast<int>(Between(random, 1, 2));
    for (int i = 0; i < count; ++i) {
      int connection = static_cast<int>(Between(random, 1, 12));
      if (!s->faults.count(connection)) s->faults[connection].kind = SoakFault::Altered;
    }
  }
  if ((extraFaults & kPortalFaults) && !s->Persistent() && Chance(random, 0.2)) {
    s->portal.kind = SoakFault::Portal;
    s->portal.redirect = Chance(random, 0.5);
    s->portalAtMs = Between(random, 0, transferMs);
    // Up to longer than three tries of a file take, so that a job that takes the login page
    // for the package has failed before the portal goes.
    s->portalForMs = Between(random, 500, 8000);
  }
}

}  // namespace

SoakSchedule SoakSchedule::Make(uint64_t runSeed, int index, unsigned extraFaults) {
  SoakSchedule s;
  s.runSeed = runSeed;
  s.index = index;
  // Every fourth schedule runs over HTTPS. Chosen by the number, not drawn, so every other
  // draw, and so every schedule's faults, stay what they were.
  s.overTls = index % 4 == 3;
  std::seed_seq seeds{static_cast<uint32_t>(runSeed), static_cast<uint32_t>(runSeed >> 32),
                      static_cast<uint32_t>(index)};
  std::mt19937_64 random(seeds);
  s.fileSize = FileSize(random);
  s.contentSeed = random();
  unsigned stalls = 0;
  // Most downloads are slowed so that they last long enough for faults to land in them; a
  // whole file then takes up to about three seconds over four connections.
  unsigned transferMs = 300;
  if (Chance(random, 0.7)) {
    uint32_t floor = s.fileSize / (kSegments * 3) + 1;
    s.bytesPerSecond = Between(random, 64 * 1024, 1024 * 1024);
    if (s.bytesPerSecond < floor) s.bytesPerSecond = floor;
    transferMs += static_cast<unsigned>(uint64_t(s.fileSize) * 1000 / (uint64_t(kSegments) * s.bytesPerSecond));
  }
  const unsigned window = transferMs > 1500 ? transferMs : 1500;  // where events may land

  if (Chance(random, 0.2)) {
    // A fault that never goes away.
    switch (Between(random, 0, 3)) {
      case 0: s.everyConnection.kind = SoakFault::Http10; break;
      case 1: s.everyConnection.kind = SoakFault::IgnoreRange; break;
      case 2: s.everyConnection.kind = SoakFault::Reset; break;
      default:
        s.replacement = ReplaceForGood;
        s.replacementSameSize = Chance(random, 0.5);
        s.replaceAtMs = Between(random, 0, window / 2);  // before or while the download runs
        break;
    }
  } else {
    int count = static_cast<int>(Between(random, 0, 4));
    for (int i = 0; i < count; ++i) {
      // The length request, the first segment connections and the ones after restarts.
      int connection = static_cast<int>(Between(random, 0, 12));
      SoakFault fault = OneFault(random, s.fileSize);
      if (fault.kind == SoakFault::Stall) stalls++;
      s.faults[connection] = fault;
    }
    if (Chance(random, 0.15)) {
      s.replacement = ReplaceThenRestore;
      s.replacementSameSize = Chance(random, 0.5);
      s.replaceAtMs = Between(random, 0, window);
      s.restoreAtMs = s.replaceAtMs + Between(random, 300, 3000);
    }
  }
  if (Chance(random, 0.3)) {
    int count = static_cast<int>(Between(random, 1, 2));
    unsigned at = 0;
    for (int i = 0; i < count; ++i) {
      at += Between(random, 0, window);
      unsigned length = Between(random, 50, 1500);
      s.pauses.push_back({at, length});
      at += length;
    }
  }
  // A redirect of the length request (connection 0) or of a range, to the same file. Drawn
  // last, so that the schedules made before redirects came stay as they were, but for it.
  if (!s.Persistent() && Chance(random, 0.25)) {
    int connection = static_cast<int>(Between(random, 0, 8));
    if (!s.faults.count(connection)) s.faults[connection].kind = SoakFault::Redirect;
  }
  if (Chance(random, 0.15)) {
    s.proxyGoneAtMs = Between(random, 0, transferMs);  // mostly while the file comes
    s.proxyGoneForMs = Between(random, 500, 4000);
  }
  DrawExtraFaults(random, extraFaults, transferMs, &s);
  // Each fault costs at most a receive time-out and the job's wait before it tries again,
  // which doubles while failures bring no new byte (1 s, 2 s, 4 s... each up to 20% longer);
  // a changed file costs whole downloads. The bound is generous: reaching it means hung.
  unsigned backoffMs = 0;
  for (size_t i = 0; i < s.faults.size() + (s.replacement != NoReplacement ? 2 : 0); ++i)
    backoffMs += 1200u << i;
  s.deadlineMs = s.Persistent() ? 8000 + window
                                : 30000 + stalls * 8000 + s.restoreAtMs + 3 * transferMs + backoffMs;
  // The waits that doubled while the proxy was gone, and the faults met again once it is back
  // (its connections are counted afresh).
  if (s.proxyGoneForMs && !s.Persistent())
    s.deadlineMs += s.proxyGoneAtMs + 2 * s.proxyGoneForMs + 2 * backoffMs + 8000;
  // Likewise the portal: its time, the waits that doubled meanwhile, the faults met again.
  if (s.portalForMs)
    s.deadlineMs += s.portalAtMs + 2 * s.portalForMs + 2 * backoffMs + 8000;
  return s;
}

std::string SoakSchedule::Describe() const {
  std::string text = "size " + std::to_string(fileSize);
  if (overTls) text += " over https";
  if (bytesPerSecond) text += " at " + std::to_string(bytesPerSecond / 1024) + " KiB/s";
  if (everyConnection.kind != SoakFault::None)
    text += ", every connection " + everyConnection.Describe();
  for (const auto& f : faults) text += ", conn " + std::to_string(f.first) + " " + f.second.Describe();
  if (replacement != NoReplacement) {
    text += replacement == ReplaceForGood ? ", file replaced for good" : ", file replaced";
    text += replacementSameSize ? " (same size)" : " (new size)";
    text += " at " + std::to_string(replaceAtMs) + " ms";
    if (replacement == ReplaceThenRestore) text += ", restored at " + std::to_string(restoreAtMs) + " ms";
  }
  for (const auto& p : pauses)
    text += ", pause at " + std::to_string(p.first) + " ms for " + std::to_string(p.second) + " ms";
  if (portalForMs)
    text += ", a " + portal.Describe() + " at " + std::to_string(portalAtMs) + " ms for " +
            std::to_string(portalForMs) + " ms";
  if (proxyGoneForMs)
    text += ", through the proxy, gone at " + std::to_string(proxyGoneAtMs) + " ms for " +
            std::to_string(proxyGoneForMs) + " ms";
  return text;
}
