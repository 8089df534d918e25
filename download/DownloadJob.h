// Downloads a short list of files one after another into the temporary folder and, once every
// file is complete, starts those marked to be run, one after the other, waiting for each. It
// runs on a job thread of its own, drives one CHttpDownloader, restarts broken segments by
// itself, and publishes a progress block that other threads read without a lock.
//
// A file with a pinned SHA-256 or publisher key is checked after its merge (PackageTrust.h); a
// file that fails the check is thrown away and fetched again, and a file that has not passed
// its check is never run (RunPhase.h). Which faults are tried again, how long the job waits
// between tries, and which faults end it failed: download/README.md, "Faults".
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "download/DownloadItem.h"
#include "download/HttpDownloader.h"
#include "download/JobOutcome.h"
#include "download/ItemAttempts.h"
#include "download/LineRate.h"
#include "download/RetryClock.h"
#include "download/route/ProxyRoute.h"
#include "download/WakeSignal.h"

// Written by the job thread with plain 32-bit stores, read by anyone without waiting.
struct JobProgress {
  std::atomic<DownloadItem*> CurrentItem{nullptr};  // being downloaded, or whose program runs
  std::atomic<uint32_t> CurrentReceived{0};         // bytes of the current item so far
  std::atomic<uint32_t> TotalReceived{0};           // bytes over the whole job; falls on a restart
  std::atomic<uint32_t> TotalSize{0};               // sum of all items' Size
  std::atomic<uint32_t> FinishedBytes{0};           // bytes of the items already complete
  std::atomic<int32_t> Condition{ConditionNormal};  // a JobCondition
  std::atomic<int32_t> ServerStatus{0};             // the error status (ConditionServerAnswered)
};

class CDownloadJob {
 public:
  static const int kMaxItems = 32;

  // segmentCount: segments per file, 1 to 20; any other value gives 1.
  explicit CDownloadJob(int segmentCount);
  ~CDownloadJob();
  CDownloadJob(const CDownloadJob&) = delete;
  CDownloadJob& operator=(const CDownloadJob&) = delete;

  // False when an item with the same URL (letter case ignored) exists, or the list is full.
  bool AddItem(const std::string& url, const std::string& localPath, uint32_t size,
               int32_t runAfterDownload, const std::string& arguments,
               const std::string& notifyUrl, const std::string& expectedSha256 = std::string(),
               const std::string& publisherKeys = std::string());
  // After a failed or stopped job: files already complete and checked are not fetched again,
  // and programs that have ended with 0 are not run again.
  bool Start();
  // After an ended job: the item's program runs again at the next Start although it ended
  // with success (an installer that said so and installed nothing). Ignored while it runs.
  void RunAgain(int index);
  bool Pause();
  bool Continue();
  bool Stop();
  bool IsFinished() const;
  // The job has ended failed; IsFinished() is then false.
  bool IsFailed() const;
  JobFailure GetFailure() const;
  // The item whose fault ended the job, or -1.
  int GetFailedItemIndex() const;
  const JobProgress& GetProgress() const { return Progress; }

  int GetSegmentCount() const { return SegmentCount; }
  int GetItemCount() const { return ItemCount.load(); }
  const DownloadItem& GetItem(int index) const { return *Items[index]; }
  // The downloader of this job, once the first item has started (for looking only).
  const CHttpDownloader* GetDownloader() const { return Downloader.load(); }

  // The port the package server is reached on when an item's URL names none; 0, the default,
  // is the scheme's (80, or 443 for https). Tests point it elsewhere.
  void SetServerPort(int port) { ServerPort = port; }
  // The proxy settings each file's route is chosen under (download/route/ProxyRoute.h), instead of
  // the system's (the fetch driver's --proxy, tests). Set before the first Start.
  void UseProxySettings(const sys::ProxySettings& settings);
  // How long connections may stay quiet (ReceiveLimits.h); only tests shorten them. Set
  // before the first Start.
  void SetReceiveLimits(const ReceiveLimits& limits) { Limits = limits; }
  // The clock the waits between tries are waited out on (RetryClock.h); only tests give
  // another, which must outlive the job. Set before the first Start.
  void UseRetryClock(RetryClock* clock) { Clock = clock; }

 private:
  // How often the job thread looks at the segments at the least (a settled segment wakes it at
  // once), and publishes the progress block.
  static const unsigned kPollMs = 200;
  enum class Finish { Restarted, Finished };
  enum class MergeResult { Merged, ShortPart, CannotWrite };

  void JobThreadMain();
  bool KeepGoing() const;
  void BeginItem(DownloadItem* item);
  bool StartItem(DownloadItem* item);
  Outcome BrokenOutcome(bool* ignored = nullptr);
  void WaitOwnTurns();
  void ResumeSegmentsInTurn();
  void ResumeInTurns();
  int RunningSegments() const;
  std::vector<int64_t> RunningLacks() const;
  int NearlyDoneSegments() const;
  void AdmitOneMoreOnAFastLine();
  void StartUntilBegun(DownloadItem* item);
  void Begun(DownloadItem* item);
  bool ProxyStoodInTheWay(const Outcome& met) const;
  bool StartDirect(DownloadItem* item, Outcome* met);
  void ResumeDirect(DownloadItem* item);
  void RestartItem(DownloadItem* item);
  void RestartSegments(DownloadItem* item);
  void FollowPause(bool workersRunning);
  void NoteProgress();
  void ClearCondition();
  Finish FinishItem(DownloadItem* item);
  MergeResult MergeItem(DownloadItem* item);
  bool AllItemsDone() const;
  void RunPhase();
  bool FetchChangedAgain(int index);
  void WaitBeforeRetry(const Outcome& met);
  bool CountedOut(const Outcome& met, const DownloadItem* item);
  void FailJob(JobFailure failure, const DownloadItem* item);
  int IndexOf(const DownloadItem* item) const;
  DownloadItem* FirstPendingItem() const;
  void SleepUnlessStopped(unsigned ms);
  void WaitForSegments(unsigned ms);
  uint32_t SumOfSizes() const;
  uint32_t SizeOfDoneItems() const;
  void JoinJobThread();

  // Slots are filled in order and never move, so the job thread and the progress readers can
  // walk them while the count grows; no lock is needed.
  std::unique_ptr<DownloadItem> Items[kMaxItems];
  std::atomic<int32_t> ItemCount{0};
  std::atomic<CHttpDownloader*> Downloader{nullptr};
  int32_t SegmentCount;
  // Raised through RaiseStop, so that a length request in progress wakes at once.
  StopFlag StopRequested{1};
  // Called by the workers when a segment settles, and by a stop: ends the job's poll early.
  WakeSignal SegmentSettled;
  std::thread JobThread;
  std::atomic<int32_t> JobRunning{0};
  // Set by Pause, cleared by Continue and Start: a restart of broken segments that was under
  // way when the user paused must not resume the workers behind the user's back.
  std::atomic<int32_t> Paused{0};
  JobProgress Progress;
  std::atomic<int32_t> Failure{FailureNone};
  std::atomic<int32_t> FailedItemIndex{-1};
  int ServerPort = 0;
  ReceiveLimits Limits;
  RetryClock* Clock = &RealRetryClock();
  bool OwnProxySettings = false;  // ProxyConfig replaces the system's
  sys::ProxySettings ProxyConfig;
  // Where the current item's connections go, chosen once when it begins (direct from the
  // moment its proxy stood in the way and the server answered without it), and the settings it
  // was chosen under (a redirect to another server chooses again under them).
  ProxyRoute ItemRoute;
  sys::ProxySettings ItemProxySettings;

  // The job thread's own bookkeeping for the item being downloaded.
  ItemAttempts Attempts;
  // For each item, how often in a row its file was found changed just before its start.
  int ChangedInARow[kMaxItems] = {};
  LineRate Rate;
};
