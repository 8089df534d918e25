#include "download/DownloadJob.h"

#include <algorithm>
#include <system_error>

#include "download/FaultRules.h"
#include "download/http/HttpClient.h"
#include "download/NotifyUrl.h"
#include "download/RunPhase.h"
#include "download/SegmentPlan.h"
#include "download/UrlCompare.h"
#include "sys/Files.h"
#include "text/Utf8.h"

namespace {

const int kMaxJobSegments = 20;
const unsigned kPollMs = 200;
// The least each connection should drain: a server gives up a connection whose send buffer
// stays full for its send timeout (nginx: 60 s), and a buffer of 120 KiB drains in 60 s at 2
// KiB/s. A line slower than this for every connection it carries runs fewer at once.
const int64_t kLeastBytesPerConnection = 2048;
// A segment held back on a slow line starts while the one before it still has this long to go
// at the line's rate, so that its reply is under way once the other's connection closes
// (what the server had sent past that range's end still drains from the line's queue).
const int64_t kOverlapMs = 20000;

// A server that has no file for us, or will not give it.
bool FileRefused(const Outcome& outcome) {
  int status = outcome.Status;
  return outcome.What == Fault::ErrorStatus && (status == 404 || status == 403 || status == 410);
}

// Each job spreads its waits differently from every other installer's.
uint32_t BackoffSeed(const void* job) {
  std::random_device device;
  return device() ^ sys::TickCount() ^ static_cast<uint32_t>(reinterpret_cast<uintptr_t>(job));
}

}  // namespace

CDownloadJob::CDownloadJob(int segmentCount)
    : SegmentCount(segmentCount >= 1 && segmentCount <= kMaxJobSegments ? segmentCount : 1),
      Attempts(BackoffSeed(this)) {}

CDownloadJob::~CDownloadJob() {
  RaiseStop(&StopRequested);
  SegmentSettled.Notify();
  JoinJobThread();
  CHttpDownloader* downloader = Downloader.exchange(nullptr);
  if (downloader) {
    downloader->StopWorkers();
    delete downloader;
  }
}

bool CDownloadJob::AddItem(const std::string& url, const std::string& localPath, uint32_t size,
                           int32_t runAfterDownload, const std::string& arguments,
                           const std::string& notifyUrl, const std::string& expectedSha256,
                           const std::string& publisherKeys) {
  int count = ItemCount.load();
  for (int i = 0; i < count; ++i) {
    if (SameUrl(Items[i]->Url, url)) return false;
  }
  if (count == kMaxItems) return false;
  std::unique_ptr<DownloadItem> item(new DownloadItem);
  item->Url = url;
  item->LocalPath = localPath;
  item->Size.store(size);
  item->RunAfterDownload = runAfterDownload;
  item->Arguments = arguments;
  item->NotifyUrl = notifyUrl;
  item->ExpectedSha256 = expectedSha256;
  item->PublisherKeys = publisherKeys;
  Items[count] = std::move(item);
  ItemCount.store(count + 1);  // published only once the slot is filled
  return true;
}

bool CDownloadJob::Start() {
  RaiseStop(&StopRequested);
  JoinJobThread();
  // A program that failed, or whose wait a stop cut short, had its file complete and checked:
  // the file is kept, and the run phase decides whether it runs again.
  int count = ItemCount.load();
  for (int i = 0; i < count; ++i) {
    int32_t state = Items[i]->State.load();
    if (state == ItemFailed || state == ItemRunning) Items[i]->State.store(ItemDone);
  }
  StopRequested.store(0);
  Paused.store(0);
  Failure.store(FailureNone);
  FailedItemIndex.store(-1);
  Progress.Condition.store(ConditionNormal);
  Progress.ServerStatus.store(0);
  for (int& changed : ChangedInARow) changed = 0;
  Progress.CurrentItem.store(nullptr);
  Progress.CurrentReceived.store(0);
  Progress.FinishedBytes.store(SizeOfDoneItems());
  Progress.TotalReceived.store(Progress.FinishedBytes.load());
  Progress.TotalSize.store(SumOfSizes());
  JobRunning.store(1);
  try {
    JobThread = std::thread(&CDownloadJob::JobThreadMain, this);
  } catch (const std::system_error&) {
    JobRunning.store(0);
    return false;
  }
  return true;
}

void CDownloadJob::RunAgain(int index) {
  if (JobRunning.load() || index < 0 || index >= ItemCount.load()) return;
  Items[index]->HasExitCode.store(0);
}

// Before a file has begun (the one before it complete, or its length still being asked for) there
// are no workers to stop: the flag alone holds the pause, and the next file's segments are
// stopped as soon as they begin. The flag is set before the downloader is looked at, so a file
// that begins meanwhile is either stopped here or sees the flag.
bool CDownloadJob::Pause() {
  if (!JobRunning.load()) return false;
  Paused.store(1);
  CHttpDownloader* downloader = Downloader.load();
  if (!downloader || downloader->IsComplete()) return true;
  return downloader->StopWorkers();
}

bool CDownloadJob::Continue() {
  if (!JobRunning.load()) return false;
  Paused.store(0);
  CHttpDownloader* downloader = Downloader.load();
  if (!downloader || downloader->IsComplete()) return true;
  return downloader->ResumeWorkers();
}

// The parts of the file in progress stay, as after a pause: a later start, of this job or of
// the next run, goes on from them.
bool CDownloadJob::Stop() {
  if (JobRunning.load()) {
    RaiseStop(&StopRequested);  // also wakes a length request in progress
    SegmentSettled.Notify();
    CHttpDownloader* downloader = Downloader.load();
    if (downloader) downloader->StopWorkers();
    JoinJobThread();
    // The job thread may have begun a new file between the flag and its end: stop those
    // workers too (the downloader may also have been made meanwhile).
    downloader = Downloader.load();
    if (downloader) downloader->StopWorkers();
  }
  return true;
}

bool CDownloadJob::IsFinished() const {
  const CHttpDownloader* downloader = Downloader.load();
  return downloader && downloader->IsComplete() && AllItemsDone() && !JobRunning.load() &&
         Failure.load() == FailureNone;
}

bool CDownloadJob::IsFailed() const {
  return Failure.load() != FailureNone && !JobRunning.load();
}

JobFailure CDownloadJob::GetFailure() const { return static_cast<JobFailure>(Failure.load()); }

int CDownloadJob::GetFailedItemIndex() const { return FailedItemIndex.load(); }

void CDownloadJob::JoinJobThread() {
  if (JobThread.joinable()) JobThread.join();
}

DownloadItem* CDownloadJob::FirstPendingItem() const {
  int count = ItemCount.load();
  for (int i = 0; i < count; ++i) {
    if (Items[i]->State.load() == ItemPending) return Items[i].get();
  }
  return nullptr;
}

bool CDownloadJob::AllItemsDone() const {
  int count = ItemCount.load();
  for (int i = 0; i < count; ++i) {
    if (Items[i]->State.load() != ItemDone) return false;
  }
  return count > 0;
}

int CDownloadJob::IndexOf(const DownloadItem* item) const {
  int count = ItemCount.load();
  for (int i = 0; i < count; ++i) {
    if (Items[i].get() == item) return i;
  }
  return -1;
}

uint32_t CDownloadJob::SumOfSizes() const {
  uint32_t sum = 0;
  int count = ItemCount.load();
  for (int i = 0; i < count; ++i) sum += Items[i]->Size.load();
  return sum;
}

uint32_t CDownloadJob::SizeOfDoneItems() const {
  uint32_t sum = 0;
  int count = ItemCount.load();
  for (int i = 0; i < count; ++i) {
    if (Items[i]->State.load() == ItemDone) sum += Items[i]->Size.load();
  }
  return sum;
}

// Every wait between tries goes through here; a stop cuts it short.
void CDownloadJob::SleepUnlessStopped(unsigned ms) {
  Clock->Wait(ms, [this] { return StopRequested.load() != 0; });
}

bool CDownloadJob::KeepGoing() const {
  return !StopRequested.load() && Failure.load() == FailureNone;
}

void CDownloadJob::FailJob(JobFailure failure, const DownloadItem* item) {
  FailedItemIndex.store(IndexOf(item));
  Failure.store(failure);
}

// The window learns what the job meets (and the status of a server that answered), and the job
// waits under the back-off, at least as long as a server asked. A file the server keeps
// refusing may never come: once the waits are at their longest the window says so, and the
// job goes on trying.
void CDownloadJob::WaitBeforeRetry(const Outcome& met) {
  unsigned waitMs = Attempts.NextWaitMs(met.RetryAfterMs);
  JobCondition condition = RuleFor(met.What).Condition;
  if (FileRefused(met) && Attempts.WaitsAtLongest()) condition = ConditionNotAvailable;
  Progress.ServerStatus.store(met.Status);
  Progress.Condition.store(condition);
  SleepUnlessStopped(waitMs);
}

// One more of the fault in a row; true when it was one too many and the job has failed.
bool CDownloadJob::CountedOut(const Outcome& met, const DownloadItem* item) {
  if (!Attempts.Count(met.What)) return false;
  Downloader.load()->StopWorkers();
  Progress.Condition.store(RuleFor(met.What).Condition);
  FailJob(RuleFor(met.What).EndsAs, item);
  return true;
}

// The poll: a segment that settles (the last one completes, or one fails) or a stop ends it
// early, so a complete download is merged at once rather than at the next tick.
void CDownloadJob::WaitForSegments(unsigned ms) {
  if (!StopRequested.load()) SegmentSettled.WaitFor(ms);
}

void CDownloadJob::JobThreadMain() {
  DownloadItem* item = FirstPendingItem();
  if (!item && AllItemsDone()) {
    RunPhase();  // a start after a failed run phase: only what has not ended well runs
    if (KeepGoing()) item = FirstPendingItem();  // a file changed since its check
  }
  if (item) {
    BeginItem(item);
    StartUntilBegun(item);
  }
  while (item && KeepGoing()) {
    CHttpDownloader* downloader = Downloader.load();
    Outcome broken = downloader->HasFailedSegment() ? BrokenOutcome() : Outcome();
    if (ProxyStoodInTheWay(broken)) {
      ResumeDirect(item);
    } else if (broken.What != Fault::None) {
      RestartSegments(item);
    } else if (downloader->IsComplete()) {
      if (FinishItem(item) == Finish::Restarted) continue;
      item = FirstPendingItem();
      if (item && KeepGoing()) {
        BeginItem(item);
        StartUntilBegun(item);
        WaitForSegments(kPollMs);
      }
    } else {
      NoteProgress();
      ResumeSegmentsInTurn();
      WaitForSegments(kPollMs);
    }
  }
  // A file whose download a stop or a failure interrupted is not complete: it is pending
  // again, so that a later Start fetches it. A stopped file keeps its parts, to be resumed; a
  // failed one starts afresh, so its parts go.
  if (item && item->State.load() != ItemDone) {
    item->State.store(ItemPending);
    if (Failure.load() != FailureNone) Downloader.load()->StopAndDeleteParts();
  }
  JobRunning.store(0);
}

// New bytes beyond the most the item has held are progress: the back-off starts over. Bytes
// that flow at all, also those of a file fetched again after it started over, mean the fault the
// job was meeting has gone, so the window stops naming it.
void CDownloadJob::NoteProgress() {
  const CHttpDownloader* downloader = Downloader.load();
  for (int i = 0; i < downloader->GetSegmentCount(); ++i)
    Attempts.NoteSegmentReceived(i, downloader->GetSegment(i).Received);
  uint32_t received = downloader->ReceivedBytes();
  Rate.Note(sys::TickCount(), received);
  AdmitOneMoreOnAFastLine();
  Progress.CurrentReceived.store(received);
  Progress.TotalReceived.store(received + Progress.FinishedBytes.load());
  bool beyondMark = Attempts.NoteReceived(received);
  bool flowing = Attempts.NoteFlow(received);
  if (beyondMark || flowing) ClearCondition();
}

// The fault the window was shown has gone. A file fetched again because it was changed on disk
// keeps its text until it is back, since that text says it is being fetched again.
void CDownloadJob::ClearCondition() {
  if (Progress.Condition.load() != ConditionFileChanged) Progress.Condition.store(ConditionNormal);
}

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
    if (segment.Met.What == Fault::NoConnection && LineTooSlowFor(running + 1)) {
      Attempts.SetSegmentsAtOnce(std::min(running, Attempts.SegmentsAtOnce()));
      Attempts.WaitTurn(i, sys::TickCount());
      continue;
    }
    unsigned waitMs = Attempts.SegmentWaitMs(i, segment.Met.RetryAfterMs);
    Attempts.WaitTurn(i, Clock->EndOfWait(waitMs));
  }
}

int CDownloadJob::RunningSegments() const {
  const CHttpDownloader* downloader = Downloader.load();
  int running = 0;
  for (int i = 0; i < downloader->GetSegmentCount(); ++i)
    running += downloader->GetSegment(i).State == SegmentRunning ? 1 : 0;
  return running;
}

// Running segments that lack no more than the line brings in kOverlapMs: on a line that holds
// segments back, each of them lets the next one start.
int CDownloadJob::NearlyDoneSegments() const {
  const CHttpDownloader* downloader = Downloader.load();
  int64_t rate = Rate.BytesPerSecond();
  if (rate <= 0 || Attempts.SegmentsAtOnce() >= downloader->GetSegmentCount()) return 0;
  int nearlyDone = 0;
  for (int i = 0; i < downloader->GetSegmentCount(); ++i) {
    CHttpDownloader::SegmentView segment = downloader->GetSegment(i);
    int64_t lacking = int64_t(segment.End - segment.Begin) - int64_t(segment.Received);
    if (segment.State == SegmentRunning && lacking * 1000 <= rate * kOverlapMs) ++nearlyDone;
  }
  return nearlyDone;
}

// Slower than the least for each connection, while the running segments still lack enough
// that they could have taken more: a small file's few bytes say nothing of the line.
bool CDownloadJob::LineTooSlowFor(int connections) const {
  int64_t rate = Rate.BytesPerSecond();
  int64_t least = kLeastBytesPerConnection * connections;
  if (rate < 0 || rate >= least) return false;
  const CHttpDownloader* downloader = Downloader.load();
  int64_t lacking = 0;
  for (int i = 0; i < downloader->GetSegmentCount(); ++i) {
    CHttpDownloader::SegmentView segment = downloader->GetSegment(i);
    if (segment.State == SegmentRunning)
      lacking += int64_t(segment.End - segment.Begin) - int64_t(segment.Received);
  }
  return lacking >= least * LineRate::kWindowMs / 1000;
}

// A line that held segments back and now brings twice what one more connection needs takes
// one more at once.
void CDownloadJob::AdmitOneMoreOnAFastLine() {
  int atOnce = Attempts.SegmentsAtOnce();
  if (atOnce >= Downloader.load()->GetSegmentCount() || RunningSegments() < atOnce) return;
  int64_t rate = Rate.BytesPerSecond();
  if (rate >= 2 * kLeastBytesPerConnection * (atOnce + 1)) {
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

// Tried again under the back-off until it begins, a stop comes or the job has failed: the
// window learns what the length request met. A file larger than the free space ends the job
// at once. A proxy that stands in the way is passed by before the wait (StartDirect).
void CDownloadJob::StartUntilBegun(DownloadItem* item) {
  while (KeepGoing()) {
    if (StartItem(item)) {
      Begun(item);
      return;
    }
    Outcome refused = Downloader.load()->LengthOutcome();
    if (ProxyStoodInTheWay(refused) && StartDirect(item, &refused)) {
      Begun(item);
      return;
    }
    if (CountedOut(refused, item)) return;
    WaitBeforeRetry(refused);
  }
}

// The item's segments are launched.
void CDownloadJob::Begun(DownloadItem* item) {
  // A handshake that worked: the server is trusted after all.
  Attempts.EndRun(Fault::Untrusted);
  Attempts.EndRun(Fault::UntrustedDates);
  item->State.store(ItemDownloading);
  ClearCondition();
  Rate.Begin(sys::TickCount(), Downloader.load()->ReceivedBytes());
  // A pause that came while the length was asked for holds for the new segments too.
  FollowPause(true);
}

// The file's proxy could not be reached or wants a password, which is never sent.
bool CDownloadJob::ProxyStoodInTheWay(const Outcome& met) const {
  return ItemRoute.Used &&
         (met.What == Fault::ProxyUnreachable || met.What == Fault::ProxyAuthRequired);
}

// A proxy setting is often left behind by a program that is gone (an accelerator, a VPN), and
// the server may well be reached without it: the file tries it direct at once. True when the
// file has begun direct. When the direct try reached the server, the rest of the file goes
// direct, and *met becomes what that try met; when it could not connect either, the proxy stays
// the file's route (it may come back), and *met, the proxy's fault, is what the window names.
bool CDownloadJob::StartDirect(DownloadItem* item, Outcome* met) {
  ProxyRoute proxy = ItemRoute;
  sys::ProxySettings chosenUnder = ItemProxySettings;
  // Empty settings: a redirect to another server goes direct too.
  ItemRoute = ProxyRoute();
  ItemProxySettings = sys::ProxySettings();
  if (StartItem(item)) return true;
  Outcome direct = Downloader.load()->LengthOutcome();
  if (direct.What == Fault::NoConnection || direct.What == Fault::None) {
    ItemRoute = proxy;
    ItemProxySettings = chosenUnder;
    return false;
  }
  *met = direct;
  return false;
}

// The segments broke on the file's proxy: they go on from their parts direct, if the server
// can be reached so; else the file waits and begins again on its route.
void CDownloadJob::ResumeDirect(DownloadItem* item) {
  CHttpDownloader* downloader = Downloader.load();
  NoteProgress();
  Outcome broken = BrokenOutcome();
  downloader->StopWorkers();
  item->State.store(ItemPending);
  if (StartDirect(item, &broken)) {
    Begun(item);
    return;
  }
  if (CountedOut(broken, item)) return;
  WaitBeforeRetry(broken);
  StartUntilBegun(item);
}

void CDownloadJob::UseProxySettings(const sys::ProxySettings& settings) {
  OwnProxySettings = true;
  ProxyConfig = settings;
}

// A new item: its bookkeeping starts afresh, and its route is chosen for its URL, once: the
// length request, every segment and every restart of the item go the same way, unless its
// proxy stands in the way and the server is reached without it (StartDirect).
void CDownloadJob::BeginItem(DownloadItem* item) {
  Attempts.Begin(SegmentCount, item->LocalPath);
  ItemProxySettings = ProxyConfig;
  if (!OwnProxySettings) sys::ReadProxySettings(&ItemProxySettings);
  ItemRoute = ProxyRouteFor(ItemProxySettings, item->Url, &StopRequested);
}

bool CDownloadJob::StartItem(DownloadItem* item) {
  if (!item || item->State.load() != ItemPending) return false;
  CHttpDownloader* downloader = Downloader.load();
  if (!downloader) {
    downloader = new CHttpDownloader;
    downloader->SetReceiveLimits(Limits);
    downloader->SetSettleSignal(&SegmentSettled);
    downloader->SetLengthRequestStop(&StopRequested);
    Downloader.store(downloader);
  }
  // An https URL is fetched over TLS only, on 443 unless the URL or a test names a port.
  RequestTarget target;
  target.Address = ParseUrl(item->Url);
  if (ServerPort != 0 && !target.Address.PortWritten) target.Address.Port = ServerPort;
  target.Proxy = ItemRoute;
  target.ChosenUnder = ItemProxySettings;
  downloader->SetExpectedSize(item->Size.load());
  // The local path is the name as the program holds it (UTF-8); the request goes out in the
  // bytes that path always had.
  std::string localPath = ClaimPath(sys::TempFolder() + target.Address.FileName);
  target.Address.FolderUrl = RequestPathBytes(target.Address.FolderUrl);
  target.Address.FileName = RequestPathBytes(target.Address.FileName);
  bool begun = downloader->BeginDownload(target, localPath, Attempts.Segments());
  // A worker that failed before the others were launched (a full disk fails the first write)
  // still leaves the file begun: its length is known and its segments exist. The failure is
  // then handled like any later one, so a disk fault is counted and shown as one, not retried
  // as a length request the server answered.
  if (!begun && downloader->GetTotalSize() > 0 && downloader->HasFailedSegment()) begun = true;
  if (begun) {
    Progress.CurrentItem.store(item);
    item->Size.store(downloader->GetTotalSize());
    Progress.TotalSize.store(SumOfSizes());
    if (item->LocalPath.empty()) item->LocalPath = downloader->GetDestinationPath();
    Attempts.KeepMergeBasePath(item->LocalPath);
  }
  return begun;
}

// The parts are thrown away and the item starts again with a new length request.
void CDownloadJob::RestartItem(DownloadItem* item) {
  item->State.store(ItemPending);
  Attempts.EndEveryTurn();
  Downloader.load()->StopAndDeleteParts();
  StartUntilBegun(item);
}

CDownloadJob::Finish CDownloadJob::FinishItem(DownloadItem* item) {
  CHttpDownloader* downloader = Downloader.load();
  Progress.CurrentReceived.store(downloader->ReceivedBytes());
  MergeResult merged = MergeItem(item);
  if (merged == MergeResult::CannotWrite) {
    // The parts are whole: the next pass merges them again, once the back-off has passed.
    const Outcome disk{Fault::Disk};
    if (!CountedOut(disk, item)) WaitBeforeRetry(disk);
    return Finish::Restarted;
  }
  if (merged == MergeResult::ShortPart) {
    WaitBeforeRetry(Outcome());
    if (KeepGoing()) RestartItem(item);
    return Finish::Restarted;
  }
  Attempts.EndRun(Fault::Disk);
  if (!PassesCheck(*item)) {
    const Outcome mismatch{Fault::CheckFailed};
    if (!CountedOut(mismatch, item)) {
      WaitBeforeRetry(mismatch);
      if (KeepGoing()) RestartItem(item);
    }
    return Finish::Restarted;
  }
  // Only a file that is to be run needs to stay held until its program has started.
  if (!item->RunAfterDownload) item->CheckedFile.Release();
  // The checked file holds every byte: nothing is left to resume, so its parts go now rather
  // than stay behind in the temporary folder after the last file.
  downloader->DeleteCompleteParts();

  item->State.store(ItemDone);
  Progress.Condition.store(ConditionNormal);
  uint32_t finished = Progress.FinishedBytes.load() + Progress.CurrentReceived.load();
  uint32_t total = Progress.TotalSize.load();
  if (finished > total) finished = total;
  Progress.FinishedBytes.store(finished);
  Progress.TotalReceived.store(finished);

  if (!item->NotifyUrl.empty())
    RequestNotifyUrl(item->NotifyUrl, ServerPort != 0 ? ServerPort : kServerPort);

  if (AllItemsDone()) RunPhase();
  return Finish::Finished;
}

// The item's own path first; when that cannot be written (say a folder has its name), the
// path with "_tmp". The names are made from the same path each time, so however often the
// merge is tried, no name grows longer than that.
CDownloadJob::MergeResult CDownloadJob::MergeItem(DownloadItem* item) {
  CHttpDownloader* downloader = Downloader.load();
  const std::string& base = Attempts.MergeBasePath();
  const std::string names[] = {base, base + "_tmp"};
  for (const std::string& name : names) {
    item->LocalPath = name;
    if (downloader->Merge(name)) return MergeResult::Merged;
    if (downloader->HasFailedSegment()) return MergeResult::ShortPart;
  }
  item->LocalPath = base;
  return MergeResult::CannotWrite;
}

// Runs the marked items' programs in list order (RunPhase.h); a program that has already
// ended with 0 (in an earlier start of the job) is not run again. A file changed since its
// check is pending again when this returns, for the job thread to fetch.
void CDownloadJob::RunPhase() {
  int count = ItemCount.load();
  for (int i = 0; i < count && KeepGoing(); ++i) {
    DownloadItem* item = Items[i].get();
    bool ranWell = item->HasExitCode.load() && ExitCodeMeansSuccess(item->ExitCode.load());
    if (!item->RunAfterDownload || ranWell) continue;
    Progress.CurrentItem.store(item);
    JobFailure failure = RunProgram(*item, StopRequested);
    if (failure == FailureFileChanged && FetchChangedAgain(i)) return;
    if (failure != FailureFileChanged) ChangedInARow[i] = 0;
    if (failure != FailureNone) {
      FailJob(failure, item);
      return;
    }
  }
}

// A file changed on this computer after its check (by another program, or another file put at
// its path) is no fault of the server's: fetching it again mends it. True when it is to be
// fetched again, after the back-off's wait; false when it has been changed as often in a row
// as its rule allows, and the job is to fail.
bool CDownloadJob::FetchChangedAgain(int index) {
  const FaultRule& rule = RuleFor(Fault::FileChanged);
  if (++ChangedInARow[index] >= rule.Limit) {
    Progress.Condition.store(rule.Condition);
    return false;
  }
  // Its bytes no longer count as finished: they come again.
  Progress.FinishedBytes.store(SizeOfDoneItems());
  Progress.TotalReceived.store(Progress.FinishedBytes.load());
  WaitBeforeRetry(Outcome{Fault::FileChanged});
  return true;
}
