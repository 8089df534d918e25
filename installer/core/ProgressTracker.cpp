#include "installer/core/ProgressTracker.h"

#include <cstdio>

#include "installer/core/StatusTexts.h"

namespace installer {

namespace {
const int32_t kFirstErrorStatus = 400;
}  // namespace

uint64_t ShownBytes(int32_t installSteps, uint32_t received) {
  return (static_cast<uint64_t>(installSteps + 90) * received) / 100;
}

int PercentOf(uint64_t shown, uint32_t total) {
  if (total == 0) return 0;
  double percent = static_cast<double>(shown) / static_cast<double>(total) * 100.0;
  // Far beyond 100 the value only needs to stay "not below 100"; keep it inside an int.
  if (percent > 1000.0) return 1000;
  return static_cast<int>(percent);
}

std::string PercentStatus(int percent) {
  char text[64];
  std::snprintf(text, sizeof text, kStatusPercentFormat, percent);
  return text;
}

// The job's own word on a fault it is waiting out comes before the monitor's guesses from the
// byte count: a full disk or an error status must not read as a network fault or a restart,
// and a segment that trickles counts as no connection though a few bytes still arrive.
bool ProgressTracker::Waiting(JobCondition condition, int32_t serverStatus,
                              CycleDecision& d) const {
  switch (condition) {
    case ConditionDiskFault:
      d.status = kStatusDiskWaiting;
      break;
    case ConditionServerAnswered: {
      // A reply refused with a status below 400 (a 200 without a length, say) is no error of
      // the server's: the status must not be shown as one.
      if (serverStatus < kFirstErrorStatus) {
        d.status = kStatusReplyRefused;
        break;
      }
      char text[96];
      std::snprintf(text, sizeof text, kStatusServerAnsweredFormat, static_cast<int>(serverStatus));
      d.status = text;
      break;
    }
    case ConditionNotAvailable:
      d.status = kStatusNotAvailable;
      break;
    case ConditionNoConnection:
      d.status = kStatusNoNetwork;
      break;
    case ConditionLengthUnusable:
      d.status = kStatusLengthUnusable;
      break;
    case ConditionOldProtocol:
      d.status = kStatusOldProtocol;
      break;
    case ConditionProxyUnreachable:
      d.status = kStatusProxyUnreachable;
      break;
    case ConditionProxyAuthRequired:
      d.status = kStatusProxyAuth;
      break;
    case ConditionUntrusted:
      // The text the job ends with if the refusal stays, from the first refusal on.
      d.status = kFailedUntrusted;
      break;
    case ConditionCertificateDates:
      d.status = kFailedCertificateDates;
      break;
    case ConditionFileChanged:
      d.status = kStatusFileChanged;
      break;
    case ConditionIntercepted:
      d.status = kStatusIntercepted;
      break;
    default:
      return false;
  }
  d.kind = CycleKind::Waiting;
  d.pauseMs = kStalledCycleMs;
  return true;
}

void ProgressTracker::NoteProgress(uint32_t received, uint32_t now) {
  if (received > m_lastReceived) {
    m_lastProgressTick = now;
    m_lastReceived = received;
  }
}

CycleDecision ProgressTracker::Cycle(uint32_t received, uint32_t total, ItemPhase phase,
                                     uint32_t now, JobCondition condition,
                                     int32_t serverStatus) {
  CycleDecision d;
  uint64_t shown = ShownBytes(m_installSteps, received);
  // Held in 32 bits; a shown count only passes 2^32 far beyond 100 percent.
  d.shownBytes = shown > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(shown);
  d.totalBytes = total;
  m_percent = PercentOf(shown, total);
  d.percent = m_percent;

  if (Waiting(condition, serverStatus, d)) {
    // Bytes that did arrive still count, so the stall clock does not run on from before.
    NoteProgress(received, now);
    return d;
  }
  if (received < m_lastReceived) {
    // The download started over. The highest count is kept, so the text stays until the
    // new download has passed it.
    d.kind = CycleKind::Restarted;
    d.status = kStatusRestarted;
    d.pauseMs = kCycleMs;
    return d;
  }
  if (received == m_lastReceived && m_installSteps == 0 &&
      static_cast<uint32_t>(now - m_lastProgressTick) > kStallLimitMs) {
    d.kind = CycleKind::Stalled;
    d.status = kStatusNoNetwork;
    d.pauseMs = kStalledCycleMs;
    return d;
  }

  if (phase == ItemPhase::Downloading) {
    d.startButton = StartButton::Enable;
  } else if (phase == ItemPhase::Running) {
    d.startButton = StartButton::Disable;
    if (m_percent < 100) ++m_installSteps;
    d.runningSleepMs = kRunningExtraMs;
  }
  d.status = m_percent >= 100 ? std::string(kStatusConfiguring) : PercentStatus(m_percent);
  d.setPercent = m_percent <= 100;
  NoteProgress(received, now);
  d.pauseMs = kCycleMs;
  return d;
}

}  // namespace installer
