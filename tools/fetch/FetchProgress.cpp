#include "tools/fetch/FetchProgress.h"

#include "download/DownloadJob.h"

namespace {

const unsigned kTerminalDrawMs = 200;
const unsigned kPlainDrawMs = 1000;
const int kBarCells = 24;

std::string Megabytes(double bytes) {
  char text[32];
  snprintf(text, sizeof text, "%.1f", bytes / 1e6);
  return text;
}

char StateLetter(int32_t state) {
  switch (state) {
    case SegmentRunning: return 'R';
    case SegmentComplete: return 'C';
    case SegmentFailed: return 'F';
    default: return 'S';
  }
}

const char* StateWord(int32_t state) {
  switch (state) {
    case SegmentRunning: return "running";
    case SegmentComplete: return "complete";
    case SegmentFailed: return "failed";
    default: return "stopped";
  }
}

int Percent(const FetchSnapshot& now) {
  if (now.total == 0) return 0;
  // Widened first: in 32 bits, received * 100 would overflow from 42949673 bytes on. The division
  // rounds down, so 999 of 1000 bytes is 99 and 100 means that every byte is there.
  uint64_t percent = static_cast<uint64_t>(now.received) * 100 / now.total;
  return percent > 100 ? 100 : static_cast<int>(percent);
}

}  // namespace

FetchSnapshot TakeSnapshot(const CDownloadJob& job) {
  FetchSnapshot now;
  if (job.GetItemCount() > 0) now.itemState = job.GetItem(0).State.load();
  now.condition = job.GetProgress().Condition.load();
  now.serverStatus = job.GetProgress().ServerStatus.load();
  const CHttpDownloader* downloader = job.GetDownloader();
  // Before there is a downloader the sizes stay 0 and the state list stays empty, which PlainText
  // shows as "none yet".
  if (!downloader) return now;
  now.total = downloader->GetTotalSize();
  now.received = downloader->ReceivedBytes();
  // Past the end of a range a segment may hold up to a receive's worth of the next one's bytes.
  if (now.received > now.total) now.received = now.total;
  int count = downloader->GetSegmentCount();
  for (int i = 0; i < count; ++i) now.segmentStates.push_back(downloader->GetSegment(i).State);
  return now;
}

std::string FetchProgress::BarText(const FetchSnapshot& now, double bytesPerSecond) {
  int percent = Percent(now);
  std::string text = "[";
  // 50 percent fills 12 of the 24 cells and 99 percent fills 23, so the last cell waits for 100.
  // Percent's cap at 100 matters here: a negative remainder cast to size_t would ask for a huge
  // run of dashes.
  int filled = percent * kBarCells / 100;
  text.append(static_cast<size_t>(filled), '#');
  text.append(static_cast<size_t>(kBarCells - filled), '-');
  char numbers[96];
  snprintf(numbers, sizeof numbers, "] %3d%%  %s/%s MB  %s MB/s  ", percent,
           Megabytes(now.received).c_str(), Megabytes(now.total).c_str(),
           Megabytes(bytesPerSecond).c_str());
  text += numbers;
  for (int32_t state : now.segmentStates) text += StateLetter(state);
  return text;
}

std::string FetchProgress::PlainText(const FetchSnapshot& now, double bytesPerSecond) {
  char numbers[128];
  snprintf(numbers, sizeof numbers, "fetch: %u/%u bytes (%d%%), %s MB/s, segments:",
           static_cast<unsigned>(now.received), static_cast<unsigned>(now.total), Percent(now),
           Megabytes(bytesPerSecond).c_str());
  std::string text = numbers;
  if (now.segmentStates.empty()) text += " none yet";
  for (int32_t state : now.segmentStates) {
    text += ' ';
    text += StateWord(state);
  }
  return text;
}

// Uses the same interval as Observe, and the two must stay in step. On a plain output last drawn
// at 1000 ms, a call at 1300 ms gives 700.
uint32_t FetchProgress::MsToNextDraw(uint32_t nowMs) const {
  unsigned every = terminal_ ? kTerminalDrawMs : kPlainDrawMs;
  uint32_t since = nowMs - lastDrawMs_;
  return !drawn_ || since >= every ? 0 : every - since;
}

void FetchProgress::Observe(const FetchSnapshot& now, uint32_t nowMs) {
  if (now.total > 0) everBegun_ = true;
  // Thrown-away parts (a short part, a failed check) make the count start from 0 again.
  if (now.received < lastReceived_) startsOver_++;
  lastReceived_ = now.received;
  // Counts entries into the failed state, not looks at it: several looks during one visit add one,
  // and a visit that falls between two looks is missed.
  if (now.itemState == ItemFailed && lastItemState_ != ItemFailed) segmentRestarts_++;
  lastItemState_ = now.itemState;
  lastCondition_ = now.condition;
  lastServerStatus_ = now.serverStatus;

  // The first call always draws at its end, so drawn_ also marks whether an earlier look has set
  // the start of the rate window.
  if (!drawn_) {
    rateFromMs_ = nowMs;
    rateFromBytes_ = now.received;
  }
  uint32_t since = nowMs - rateFromMs_;
  // Until the first full second the rate is the average since the start.
  if (!rateKnown_ && nowMs > 0) rate_ = now.received * 1000.0 / nowMs;
  // Closes the window and opens the next one here. From 1000000 bytes at 2000 ms to 3500000 at
  // 3250 ms, the gain of 2500000 over 1250 ms gives 2000000 bytes a second.
  if (since >= 1000) {
    rateKnown_ = true;
    // After a restart the count can be below the window's start, where the unsigned subtraction
    // would wrap to a huge rate; such a window counts as 0.
    uint32_t gained = now.received >= rateFromBytes_ ? now.received - rateFromBytes_ : 0;
    rate_ = gained * 1000.0 / since;
    rateFromMs_ = nowMs;
    rateFromBytes_ = now.received;
  }
  unsigned every = terminal_ ? kTerminalDrawMs : kPlainDrawMs;
  if (!drawn_ || nowMs - lastDrawMs_ >= every) Draw(now, nowMs);
}

// Sets drawn_ and the time even when a plain output prints nothing on the first call, so that its
// first line comes one interval later.
void FetchProgress::Draw(const FetchSnapshot& now, uint32_t nowMs) {
  if (terminal_) {
    std::string text = BarText(now, rate_);
    // Blank out what a longer previous bar left behind.
    size_t width = text.size();
    // A bar of 57 characters after one of 60 gets three blanks. The width kept is the one without
    // blanks, since only visible text needs covering next time.
    if (width < textWidth_) text.append(textWidth_ - width, ' ');
    textWidth_ = width;
    fprintf(out_, "\r%s", text.c_str());
  } else if (drawn_) {  // a pipe or file gets its first line after a second, not at once
    fprintf(out_, "%s\n", PlainText(now, rate_).c_str());
  }
  // The bar ends without a newline, so a buffered stream could hold it back without this.
  fflush(out_);
  drawn_ = true;
  lastDrawMs_ = nowMs;
}

// Draws whatever the interval says. The plain line is printed directly because Draw would stay
// silent if nothing had been drawn before. A rate already measured over a full window is kept as
// it is.
void FetchProgress::Finish(const FetchSnapshot& now, uint32_t nowMs) {
  // A download shorter than the rate's one-second window shows its average instead.
  if (!rateKnown_ && nowMs > 0) rate_ = now.received * 1000.0 / nowMs;
  if (terminal_) {
    Draw(now, nowMs);
    fprintf(out_, "\n");
  } else {
    fprintf(out_, "%s\n", PlainText(now, rate_).c_str());
  }
  fflush(out_);
}

std::string FetchProgress::Reason() const {
  // A status below 400 is no error: the reply was refused for what came with it.
  if (lastCondition_ == ConditionServerAnswered && lastServerStatus_ < 400)
    return "the server's reply to the length request (status " +
           std::to_string(lastServerStatus_) +
           ") could not be used (a redirect without a Location that can be followed, or a "
           "reply that is no HTTP/1.1 success)";
  if (lastCondition_ == ConditionServerAnswered)
    return "the server answered the length request with " + std::to_string(lastServerStatus_);
  if (lastCondition_ == ConditionOldProtocol)
    return "the server answered the length request with an HTTP/1.0 status line; it must "
           "answer HTTP/1.1";
  if (lastCondition_ == ConditionLengthUnusable)
    return "the server accepted the length request but gave no length this engine can take "
           "(none, 2147483647 bytes or more, or more than its file holds)";
  if (lastCondition_ == ConditionProxyUnreachable)
    return "the proxy could not be reached";
  if (lastCondition_ == ConditionProxyAuthRequired)
    return "the proxy asks for a password (407); proxy authentication is not supported";
  if (lastCondition_ == ConditionUntrusted)
    return "the server's TLS handshake was refused (its certificate is not trusted, or no "
           "safe handshake could be had)";
  if (lastCondition_ == ConditionIntercepted)
    return "replies that are not the file came back (an HTML page where the file was asked: "
           "a captive portal, or a line that rewrites replies)";
  if (lastCondition_ == ConditionDiskFault)
    return "the file could not be written (no room, or the temporary folder is not writable)";
  if (!everBegun_)
    return "no reply with a length came from the server (not reachable, or no length given)";
  std::string reason;
  if (startsOver_ > 0)
    reason = "the file started over " + std::to_string(startsOver_) +
             " times (a short part, or a file that failed its SHA-256 check)";
  if (segmentRestarts_ > 0) {
    if (!reason.empty()) reason += "; ";
    reason += "segments failed " + std::to_string(segmentRestarts_) +
              " times (lost connections, refused ranges or time-outs)";
  }
  if (reason.empty())
    reason = "the download was still going (" + std::to_string(lastReceived_) + " bytes so far)";
  return reason;
}
