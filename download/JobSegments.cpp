// The job's handling of its segments while a file downloads: a broken segment waits its own
// turn while the others go on, a slow line runs fewer at once, and the workers follow the
// user's pause. The rest of the job: DownloadJob.cpp.
#include "download/DownloadJob.h"

#include <algorithm>

#include "download/FaultRules.h"
#include "download/SlowLine.h"
#include "sys/Files.h"

// Broken segments, by the gravest fault they met. Those of a server that ignores ranges make
// the item start over on one connection for the whole file; a refused range (the file shrank)
// or a break of that one connection makes it start over. A fault of availability met while
// other segments go on costs only the broken ones: each waits its own turn and resumes from
// its part, the others never stopped. Any other break, or one when nothing moves, stops every
// worker and resumes every segment from its part after the item's back-off.
void CDownloadJob::RestartSegments(DownloadItem* item) {
  CHttpDownloader* downloader = Downloader.load();
  NoteProgress();
  bool ignored = false;
  Outcome broken = BrokenOutcome(&ignored);
  if (ignored && Attempts.UseOneConnection()) {
    RestartItem(item);
    return;
  }
  if (CountedOut(broken, item)) return;
  if (broken.What != Fault::Disk) Attempts.EndRun(Fault::Disk);
  // A resume would ask for a range again, which this server does not answer.
  bool wholeFileOnly = ignored || Attempts.OnOneConnectionForRanges();
  if (broken.What == Fault::RangeRefused || wholeFileOnly) {
    item->State.store(ItemFailed);
    WaitBeforeRetry(broken);
    if (KeepGoing()) RestartItem(item);
    return;
  }
  if (RuleFor(broken.What).Limit == 0 && downloader->IsMoving()) {
    WaitOwnTurns();
    return;
  }
  item->State.store(ItemFailed);
  downloader->StopWorkers();
  Attempts.EndEveryTurn();
  WaitBeforeRetry(broken);
  Rate.Begin(sys::TickCount(), downloader->ReceivedBytes());
  if (KeepGoing()) {
    if (Attempts.SegmentsAtOnce() < downloader->GetSegmentCount())
      ResumeInTurns();
    else
      FollowPause(false);
    item->State.store(ItemDownloading);
  }
  WaitForSegments(kPollMs);
}

// After every worker was stopped, on a line that holds some segments back: the first ones
// resume, as many as may run at once, and the rest wait their turn.
void CDownloadJob::ResumeInTurns() {
  if (Paused.load()) return;
  CHttpDownloader* downloader = Downloader.load();
  uint32_t now = sys::TickCount();
  for (int i = 0; i < downloader->GetSegmentCount(); ++i) Attempts.WaitTurn(i, now);
  ResumeSegmentsInTurn();
}

// What the segments that failed since the job last looked met: the gravest of their faults,
// with its reply's status; Fault::None when every failed one is waiting its turn already.
// *ignored, when given: a 200 to a range means the server ignores ranges, as no range of this
// file has had its 206, or the same range got a 200 twice in a row; any other 200 to a range
// is a broken reply of that range alone.
Outcome CDownloadJob::BrokenOutcome(bool* ignored) {
  const CHttpDownloader* downloader = Downloader.load();
  bool answered = downloader->AnyRangeAnswered();
  Outcome gravest;
  for (int i = 0; i < downloader->GetSegmentCount(); ++i) {
    CHttpDownloader::SegmentView segment = downloader->GetSegment(i);
    if (segment.State != SegmentFailed || Attempts.IsWaitingTurn(i)) continue;
    Outcome met = segment.Met;
    if (met.What == Fault::None) met.What = Fault::NoConnection;  // a part found short
    if (ignored && met.What == Fault::RangesIgnored &&
        (Attempts.IgnoredAgain(i, segment.Begin + segment.Received) || !answered))
      *ignored = true;
    if (Graver(met.What, gravest.What) != gravest.What) gravest = met;
  }
  return gravest;
}

// Each segment that failed since the job last looked waits out its own back-off (at least as
// long as its server asked), while the others go on. One whose connection was lost on a line
// too slow to carry one more connection than those still running waits instead for one of
// them to be nearly done: fewer connections at once, each drained fast enough that the server
// does not give it up.
void CDownloadJob::WaitOwnTurns() {
  const CHttpDownloader* downloader = Downloader.load();
  int running = RunningSegments();
  for (int i = 0; i < downloader->GetSegmentCount(); ++i) {
    CHttpDownloader::SegmentView segment = downloader->GetSegment(i);
    if (segment.State != SegmentFailed || Attempts.IsWaitingTurn(i)) continue;
    if (segment.Met.What == Fault::NoConnection &&
        LineTooSlowFor(Rate.BytesPerSecond(), running + 1, RunningLacks())) {
      Attempts.SetSegmentsAtOnce(std::min(running, Attempts.SegmentsAtOnce()));
      Attempts.WaitTurn(i, sys::TickCount());
      continue;
    }
    unsigned waitMs = Attempts.SegmentWaitMs(i, segment.Met.RetryAfterMs);
    Attempts.WaitTurn(i, Clock->EndOfWait(waitMs));
  }
}

int CDownloadJob::RunningSegments() const { return int(RunningLacks().size()); }

// What each running segment still lacks, for the slow-line rule (SlowLine.h).
std::vector<int64_t> CDownloadJob::RunningLacks() const {
  const CHttpDownloader* downloader = Downloader.load();
  std::vector<int64_t> lacking;
  for (int i = 0; i < downloader->GetSegmentCount(); ++i) {
    CHttpDownloader::SegmentView segment = downloader->GetSegment(i);
    if (segment.State == SegmentRunning)
      lacking.push_back(int64_t(segment.End - segment.Begin) - int64_t(segment.Received));
  }
  return lacking;
}

// Running segments nearly done, while the line holds some back: each lets the next one start.
int CDownloadJob::NearlyDoneSegments() const {
  if (Attempts.SegmentsAtOnce() >= Downloader.load()->GetSegmentCount()) return 0;
  return NearlyDone(Rate.BytesPerSecond(), RunningLacks());
}

// A line that held segments back and now brings enough for one more takes one more at once.
void CDownloadJob::AdmitOneMoreOnAFastLine() {
  int atOnce = Attempts.SegmentsAtOnce();
  if (atOnce >= Downloader.load()->GetSegmentCount() || RunningSegments() < atOnce) return;
  if (LineTakesOneMore(Rate.BytesPerSecond(), atOnce)) {
    Attempts.SetSegmentsAtOnce(atOnce + 1);
    Rate.Begin(sys::TickCount(), Downloader.load()->ReceivedBytes());
  }
}

// The segments whose turn has come resume from their parts, unless the user paused. One that
// is no longer failed (a pause stopped it, a continue resumed it) waits no more.
void CDownloadJob::ResumeSegmentsInTurn() {
  if (Paused.load()) return;
  CHttpDownloader* downloader = Downloader.load();
  uint32_t now = sys::TickCount();
  int running = RunningSegments() - NearlyDoneSegments();
  bool resumed = false;
  for (int i = 0; i < downloader->GetSegmentCount(); ++i) {
    if (!Attempts.IsWaitingTurn(i)) continue;
    int32_t state = downloader->GetSegment(i).State;
    if (state == SegmentRunning || state == SegmentComplete) {
      Attempts.EndTurn(i);
    } else if (Attempts.TurnHasCome(i, now) && running < Attempts.SegmentsAtOnce() &&
               downloader->ResumeSegment(i)) {
      Attempts.EndTurn(i);
      resumed = true;
      ++running;
    }
  }
  if (resumed) FollowPause(true);
}

// The job thread has just stopped the workers (workersRunning false) or launched them (true):
// they now follow the user's pause. A pause or continue pressed meanwhile found them as they
// were before the change, so the flag is looked at again after it.
void CDownloadJob::FollowPause(bool workersRunning) {
  CHttpDownloader* downloader = Downloader.load();
  bool paused = Paused.load() != 0;
  if (paused != workersRunning) return;  // already as the user wants them
  if (paused) {
    downloader->StopWorkers();
    if (!Paused.load()) downloader->ResumeWorkers();
  } else {
    downloader->ResumeWorkers();
    if (Paused.load()) downloader->StopWorkers();
  }
}
