// Fetches one file over HTTP in several byte ranges at once, each with its own worker thread,
// connection and part file, and merges the parts into the destination file. A broken segment
// keeps what it has: started again, it asks only for the bytes its part file still lacks.
// Nothing here retries on its own; the download job decides.
//
// The control operations (BeginDownload, StopWorkers, ResumeWorkers,
// StopAndDeleteParts, Merge) are serialised by one mutex; workers never take it, so a stop can
// wait for them. The length request of BeginDownload runs outside the mutex: it touches no
// segment, and a pause must not wait for a slow server. The counters may be called from any
// thread at any time. The stop operations shut the workers' connections down, so they end at
// once whatever the server does.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "download/base/Fault.h"
#include "download/route/ReceiveLimits.h"
#include "download/SegmentInfo.h"
#include "download/WakeSignal.h"

class CHttpDownloader {
 public:
  CHttpDownloader();
  virtual ~CHttpDownloader();
  CHttpDownloader(const CHttpDownloader&) = delete;
  CHttpDownloader& operator=(const CHttpDownloader&) = delete;

  // Asks the server for the file's length with a plain GET, then starts the segments. True when
  // the length is known and no worker failed at once. The GET's connection goes on to carry
  // the first segment's bytes: its request is the one that segment would send. The target
  // names the file's URL (its port, and whether it runs TLS) and its proxy, which every
  // segment keeps however often it is started again; the redirects of the GET are followed,
  // and the segments ask where they ended (destinationPath stays as it is).
  bool BeginDownload(const RequestTarget& target, const std::string& destinationPath,
                     int segmentCount);

  uint32_t GetTotalSize() const { return TotalSize.load(); }
  // What the last length request came to (download/base/Fault.h): Fault::None when it gave a
  // length; else why not, with the reply's status (0 when none came) and the delay the server
  // asked for with its refusal. Fault::NoRoom: the length is more than the destination's
  // folder can hold while the parts and their merged copy are both there.
  Outcome LengthOutcome() const;
  // The URL the last length request's redirects ended at, where the ranges go; empty when the
  // server did not redirect it.
  std::string RedirectedTo() const;
  // Raising this flag wakes a length request in progress (see ConnectionStop.h). The owner of
  // the downloader keeps the flag alive for as long as the downloader.
  void SetLengthRequestStop(StopFlag* stop) { LengthRequestStop = stop; }
  uint32_t ReceivedBytes() const;
  bool IsComplete() const;
  bool HasFailedSegment() const;

  // True when a segment's worker is at work (connecting or fetching).
  bool IsMoving() const;
  // True once the server has answered a ranged request of this file with its range (206).
  bool AnyRangeAnswered() const;

  bool StopWorkers();
  bool ResumeWorkers();
  // Starts one failed or stopped segment again from its part, the others left as they are.
  // False when it is running or complete, or its worker has not ended yet.
  bool ResumeSegment(int index);
  bool StopAndDeleteParts();
  // Copies the parts, in order, into the destination (the given path when not empty). The
  // parts stay: the merged file may yet fail its check.
  bool Merge(const std::string& destinationPath);
  // Deletes the parts of a complete file once its merged copy has passed its check. The
  // segments stay complete, so the file still counts as downloaded. False (and nothing
  // deleted) while a segment is not complete; false too when a part could not be deleted.
  bool DeleteCompleteParts();

  std::string GetDestinationPath() const;

  // The length the file is expected to have (0: not known). A length request answered with
  // an HTML page far from it is not the file (Fault::NotTheFile). Set before BeginDownload.
  void SetExpectedSize(uint32_t size) { ExpectedSize = size; }
  // How long the connections may stay quiet (ReceiveLimits.h); tests shorten them. Takes
  // effect from the next request on.
  void SetReceiveLimits(const ReceiveLimits& limits) { Limits = limits; }

  // Called by each worker that leaves its segment complete or failed (none: nobody is told).
  // Set before the first start; the signal must outlive the downloader's workers.
  void SetSettleSignal(WakeSignal* signal) { SettleSignal = signal; }

  // A copy of one segment's fields, for callers that want to look (tests, diagnostics).
  struct SegmentView {
    uint32_t Begin, End, Received;
    int32_t State;
    std::string PartPath;
    Outcome Met;  // what failed it: its fault and the reply's status (Fault::None: nothing)
  };
  int GetSegmentCount() const;
  SegmentView GetSegment(int index) const;

 private:
  bool SplitAndLaunchLocked(const RequestTarget& target, const std::string& destinationPath,
                            int segmentCount, int answered);
  void StopAndJoinLocked();
  bool StopAndDeletePartsLocked();
  void DestroySegmentsLocked();
  void LaunchWorker(SegmentInfo& segment, int answered, bool patientHeader = false);
  uint32_t AskLength(RequestTarget* target, int* answered);
  void NoteRedirect(const std::string& url);
  bool AnyState(int32_t state) const;  // caller holds SegmentsLock
  void KeepLengthOutcome(const Outcome& outcome);

  SegmentInfo* Segments = nullptr;  // array of SegmentCount entries, owned
  int32_t SegmentCount = 0;
  std::atomic<uint32_t> TotalSize{0};
  StopFlag* LengthRequestStop = nullptr;
  std::string DestinationPath;
  // What the last length request came to, and where its redirects ended; other threads read
  // them.
  Outcome LengthResult;
  std::string LengthRedirectedTo;
  mutable std::mutex LengthLock;  // guards LengthResult and LengthRedirectedTo
  uint32_t ExpectedSize = 0;
  ReceiveLimits Limits;
  WakeSignal* SettleSignal = nullptr;

  mutable std::mutex ControlLock;  // serialises the control operations
  // Guards the Segments array itself (not its fields) for the counters, which other threads
  // call while a control operation may be replacing the array. Never held while waiting.
  mutable std::mutex SegmentsLock;
};
