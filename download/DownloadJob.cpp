#include "download/DownloadJob.h"

#include <system_error>

#include "download/CommandLine.h"
#include "download/HttpClient.h"
#include "download/NotifyUrl.h"
#include "download/SegmentPlan.h"
#include "download/FileDigest.h"
#include "download/UrlCompare.h"
#include "sys/Files.h"
#include "sys/Process.h"
#include "text/TextConversion.h"

namespace {

const int kMaxJobSegments = 20;
const unsigned kPollMs = 200;
const unsigned kRestartPauseMs = 1000;
const unsigned kStartRetryMs = 1000;
const unsigned kProgramPollMs = 100;
const unsigned kStopPollMs = 10;
// A destination that cannot be written gets a longer name each time; after this many names the
// item starts over instead, so a merge that keeps failing comes to an end.
const int kMaxDestinationNames = 8;

std::string ToUtf8(const std::string& local) {
  std::string utf8;
  AnsiToUtf8(utf8, local.c_str(), static_cast<int>(local.size()));
  return utf8;
}

}  // namespace

CDownloadJob::CDownloadJob(int segmentCount)
    : SegmentCount(segmentCount >= 1 && segmentCount <= kMaxJobSegments ? segmentCount : 1) {}

CDownloadJob::~CDownloadJob() {
  StopRequested.store(1);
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
                           const std::string& notifyUrl, const std::string& expectedSha256) {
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
  Items[count] = std::move(item);
  ItemCount.store(count + 1);  // published only once the slot is filled
  return true;
}

bool CDownloadJob::Start() {
  StopRequested.store(1);
  JoinJobThread();
  StopRequested.store(0);
  Paused.store(0);
  Progress.CurrentItem.store(nullptr);
  Progress.CurrentReceived.store(0);
  Progress.TotalReceived.store(0);
  Progress.FinishedBytes.store(0);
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

bool CDownloadJob::Pause() {
  CHttpDownloader* downloader = Downloader.load();
  if (!downloader || downloader->IsComplete()) return false;
  Paused.store(1);
  return downloader->StopWorkers();
}

bool CDownloadJob::Continue() {
  CHttpDownloader* downloader = Downloader.load();
  if (!downloader || downloader->IsComplete()) return false;
  Paused.store(0);
  return downloader->ResumeWorkers();
}

bool CDownloadJob::Stop() {
  if (JobRunning.load()) {
    StopRequested.store(1);
    SegmentSettled.Notify();
    CHttpDownloader* downloader = Downloader.load();
    if (downloader) downloader->StopAndDeleteParts();
    JoinJobThread();
    // The job thread may have begun a new file between the flag and its end: take those
    // parts away too (the downloader may also have been made meanwhile).
    downloader = Downloader.load();
    if (downloader) downloader->StopAndDeleteParts();
  }
  return true;
}

bool CDownloadJob::IsFinished() const {
  const CHttpDownloader* downloader = Downloader.load();
  return downloader && downloader->IsComplete() && !FirstPendingItem() && !JobRunning.load();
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

uint32_t CDownloadJob::SumOfSizes() const {
  uint32_t sum = 0;
  int count = ItemCount.load();
  for (int i = 0; i < count; ++i) sum += Items[i]->Size.load();
  return sum;
}

void CDownloadJob::SleepUnlessStopped(unsigned ms) {
  for (unsigned slept = 0; slept < ms && !StopRequested.load(); slept += kStopPollMs)
    sys::SleepMs(kStopPollMs);
}

// The poll: a segment that settles (the last one completes, or one fails) or a stop ends it
// early, so a complete download is merged at once rather than at the next tick.
void CDownloadJob::WaitForSegments(unsigned ms) {
  if (!StopRequested.load()) SegmentSettled.WaitFor(ms);
}

void CDownloadJob::JobThreadMain() {
  DownloadItem* item = FirstPendingItem();
  if (item) StartUntilBegun(item);
  while (item && !StopRequested.load()) {
    CHttpDownloader* downloader = Downloader.load();
    if (downloader->HasFailedSegment() && downloader->RangeRefused()) {
      // The file on the server has shrunk since its length was asked: resuming the parts
      // would be refused for ever, so the item starts over with a new length request.
      RestartItem(item);
    } else if (downloader->HasFailedSegment()) {
      item->State.store(ItemFailed);
      downloader->StopWorkers();
      SleepUnlessStopped(kRestartPauseMs);
      if (!StopRequested.load()) {
        if (!Paused.load()) downloader->ResumeWorkers();
        item->State.store(ItemDownloading);
      }
      WaitForSegments(kPollMs);
    } else if (downloader->IsComplete()) {
      if (FinishItem(item) == Finish::Restarted) continue;
      item = FirstPendingItem();
      if (item) {
        StartUntilBegun(item);
        WaitForSegments(kPollMs);
      }
    } else {
      uint32_t received = downloader->ReceivedBytes();
      Progress.CurrentReceived.store(received);
      Progress.TotalReceived.store(received + Progress.FinishedBytes.load());
      WaitForSegments(kPollMs);
    }
  }
  // A file whose download a stop interrupted is not complete: it is pending again, so that a
  // later Start fetches it.
  if (item && item->State.load() != ItemDone) item->State.store(ItemPending);
  JobRunning.store(0);
}

// Tried again after a short pause, which a stop cuts short, until it begins or a stop comes.
void CDownloadJob::StartUntilBegun(DownloadItem* item) {
  while (!StopRequested.load()) {
    if (StartItem(item)) {
      item->State.store(ItemDownloading);
      return;
    }
    SleepUnlessStopped(kStartRetryMs);
  }
}

bool CDownloadJob::StartItem(DownloadItem* item) {
  if (!item || item->State.load() != ItemPending) return false;
  CHttpDownloader* downloader = Downloader.load();
  if (!downloader) {
    downloader = new CHttpDownloader;
    downloader->SetServerPort(ServerPort);
    downloader->SetSettleSignal(&SegmentSettled);
    Downloader.store(downloader);
  }
  std::string host, folderUrl, fileName;
  SplitUrl(item->Url, host, folderUrl, fileName);
  // The local path keeps the local-code-page name; only the request goes out in UTF-8.
  std::string localPath = ClaimPath(sys::TempFolder() + fileName);
  bool begun = downloader->BeginDownload(host, ToUtf8(folderUrl), ToUtf8(fileName), localPath,
                                         SegmentCount);
  if (begun) {
    Progress.CurrentItem.store(item);
    item->Size.store(downloader->GetTotalSize());
    Progress.TotalSize.store(SumOfSizes());
    if (item->LocalPath.empty()) item->LocalPath = downloader->GetDestinationPath();
  }
  return begun;
}

void CDownloadJob::RestartItem(DownloadItem* item) {
  item->State.store(ItemPending);
  Downloader.load()->StopAndDeleteParts();
  StartUntilBegun(item);
}

CDownloadJob::Finish CDownloadJob::FinishItem(DownloadItem* item) {
  CHttpDownloader* downloader = Downloader.load();
  Progress.CurrentReceived.store(downloader->ReceivedBytes());
  if (!MergeItem(item) || !PassesCheck(item)) {
    RestartItem(item);
    return Finish::Restarted;
  }
  // Only a file that is to be run needs to stay held until its program has started.
  if (!item->RunAfterDownload) item->CheckedFile.Release();

  item->State.store(ItemDone);
  uint32_t finished = Progress.FinishedBytes.load() + Progress.CurrentReceived.load();
  uint32_t total = Progress.TotalSize.load();
  if (finished > total) finished = total;
  Progress.FinishedBytes.store(finished);
  Progress.TotalReceived.store(finished);

  if (!item->NotifyUrl.empty()) RequestNotifyUrl(item->NotifyUrl, ServerPort);

  int count = ItemCount.load();
  for (int i = 0; i < count; ++i) {
    if (Items[i]->State.load() != ItemDone) return Finish::Finished;
  }
  RunPhase();
  return Finish::Finished;
}

// True once the item's file is written from all its parts. A short part (the downloader then
// has a failed segment) or a destination that keeps failing gives false: start over.
bool CDownloadJob::MergeItem(DownloadItem* item) {
  CHttpDownloader* downloader = Downloader.load();
  for (int names = 0; names < kMaxDestinationNames; ++names) {
    if (downloader->Merge(item->LocalPath)) return true;
    if (downloader->HasFailedSegment()) return false;
    item->LocalPath += "_tmp";
  }
  return false;
}

// A pinned file must have its digest. From the check on, the file is held against writing
// until its program has started. A file that fails is deleted.
bool CDownloadJob::PassesCheck(DownloadItem* item) {
  if (item->ExpectedSha256.empty() || item->CheckedFile.Held()) return true;
  if (item->CheckedFile.Acquire(item->LocalPath) &&
      FileSha256(item->LocalPath) == item->ExpectedSha256)
    return true;
  item->CheckedFile.Release();
  sys::RemoveFile(item->LocalPath);
  return false;
}

void CDownloadJob::RunPhase() {
  int count = ItemCount.load();
  for (int i = 0; i < count && !StopRequested.load(); ++i) {
    DownloadItem* item = Items[i].get();
    if (item->RunAfterDownload && !RunProgram(item)) return;
  }
}

// Starts the item's program and waits for it; false when it could not be started. The job
// never ends the program: a stop only stops the waiting.
bool CDownloadJob::RunProgram(DownloadItem* item) {
  std::string commandLine = BuildCommandLine(item->LocalPath, item->Arguments);
  Progress.CurrentItem.store(item);
  item->State.store(ItemRunning);
  sys::Process process;
  bool started = PassesCheck(item) && sys::PrepareProgram(item->LocalPath) &&
                 process.Start(commandLine);
  item->CheckedFile.Release();
  if (!started) {
    item->State.store(ItemFailed);
    return false;
  }
  for (;;) {
    sys::SleepMs(kProgramPollMs);
    if (StopRequested.load()) {
      item->State.store(process.Running() ? ItemFailed : ItemDone);
      break;
    }
    if (!process.Running()) {
      item->State.store(ItemDone);
      break;
    }
  }
  process.Close();
  return true;
}
