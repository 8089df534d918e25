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
