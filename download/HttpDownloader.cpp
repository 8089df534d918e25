#include "download/HttpDownloader.h"

#include <cstdio>
#include <vector>

#include "download/http/HttpClient.h"
#include "download/http/LengthReply.h"
#include "download/http/Redirect.h"
#include "download/http/RequestClose.h"
#include "download/SegmentPlan.h"
#include "download/SegmentWorker.h"
#include "sys/Files.h"

namespace {

// Parts are copied in chunks of 256 KiB: the merge writes the whole file once more, and small
// chunks made it a system call per KiB. Below 256 KiB the merge slows down (128 KiB: a fifth
// slower); above it, it is no faster and the buffer only adds to the peak memory.
const size_t kCopyChunk = 256 * 1024;
const unsigned kMergeWaitMs = 100000;
const unsigned kMergePollMs = 10;

// Copies one part into the destination at the segment's offset. The last chunk is cut at the
// range's end, so bytes a part holds past its range never reach the destination. A short part
// is deleted and fails its segment; a failed write fails the copy alone.
enum class CopyResult { Copied, ShortPart, WriteFailed };

CopyResult CopyPart(SegmentInfo& segment, FILE* destination, std::vector<char>& buffer) {
  uint32_t length = segment.End - segment.Begin;
  if (length == 0) return CopyResult::Copied;  // an empty range has nothing to copy
  FILE* part = sys::OpenFile(segment.PartPath, "rb");
  if (!part) return CopyResult::ShortPart;
  if (fseek(destination, long(segment.Begin), SEEK_SET) != 0) {
    fclose(part);
    return CopyResult::WriteFailed;
  }
  uint32_t position = segment.Begin;
  bool writeFailed = false;
  while (position < segment.End) {
    uint32_t room = segment.End - position;
    size_t got = fread(buffer.data(), 1, room < buffer.size() ? room : buffer.size(), part);
    if (got == 0) break;
    size_t take = got < room ? got : room;
    if (fwrite(buffer.data(), 1, take, destination) != take) {
      writeFailed = true;
      break;
    }
    position += uint32_t(take);
  }
  fclose(part);
  if (writeFailed) return CopyResult::WriteFailed;
  if (position >= segment.End) return CopyResult::Copied;
  sys::RemoveFile(segment.PartPath);
  segment.State.store(SegmentFailed);
  return CopyResult::ShortPart;
}

}  // namespace

CHttpDownloader::CHttpDownloader() = default;

CHttpDownloader::~CHttpDownloader() {
  std::lock_guard<std::mutex> control(ControlLock);
  StopAndJoinLocked();
  DestroySegmentsLocked();
  TotalSize.store(0);
}

bool CHttpDownloader::BeginDownload(const RequestTarget& asked,
                                    const std::string& destinationPath, int segmentCount) {
  RequestTarget target = asked;
  TotalSize.store(0);
  int answered = kNoConnection;
  uint32_t total = AskLength(&target, &answered);
  if (total == 0) return false;
  // A file that cannot fit is no use to fetch: the job learns it now, not at the first write
  // that fails once the disk is full, nor at the merge.
  if (!HasRoomFor(total, destinationPath)) {
    Outcome noRoom;
    noRoom.What = Fault::NoRoom;
    noRoom.Status = LengthOutcome().Status;
    KeepLengthOutcome(noRoom);
    CloseConnection(answered);
    return false;
  }
  std::lock_guard<std::mutex> control(ControlLock);
  TotalSize.store(total);
  return SplitAndLaunchLocked(target, destinationPath, segmentCount, answered);
}

// The file's length from a plain GET, or 0. What the request came to is kept for the job.
// Redirects are followed, and the ranges then go where the last one pointed: *target becomes
// that place. That GET is, byte for byte, the request of the first segment of a fresh file,
// and the body that follows its header is the file from its first byte: the connection of a
// reply whose length is taken is kept in *answered, for the first segment to read on, rather
// than closed and asked again.
uint32_t CHttpDownloader::AskLength(RequestTarget* target, int* answered) {
  KeepLengthOutcome(Outcome());
  NoteRedirect(std::string());
  Outcome connected;
  int connection = OpenTargetConnection(*target, LengthRequestStop, &connected);
  if (connection == kNoConnection) {
    KeepLengthOutcome(connected);
    return 0;
  }
  uint32_t ignored = 0;
  FollowedReply reply = GetFollowingRedirects(connection, *target, 0, ignored, LengthRequestStop,
                                              Limits.HeaderMs);
  if (reply.Hops > 0) NoteRedirect(RequestUrl(reply.Target.Address));
  uint32_t length = 0;
  if (reply.Accepted && JudgeLength(reply.Reply.c_str(), &length) != LengthUsable) {
    CloseConnection(reply.Connection);
    reply.Accepted = false;
    reply.Result.What = Fault::NoUsableLength;
  } else if (reply.Accepted &&
             PageForAFile(reply.Reply.c_str(), length, target->Address.FileName, ExpectedSize)) {
    CloseConnection(reply.Connection);
    reply.Accepted = false;
    reply.Result.What = Fault::NotTheFile;
  }
  KeepLengthOutcome(reply.Result);
  if (!reply.Accepted) return 0;
  *answered = reply.Connection;
  *target = reply.Target;
  return length;
}

void CHttpDownloader::KeepLengthOutcome(const Outcome& outcome) {
  std::lock_guard<std::mutex> lock(LengthLock);
  LengthResult = outcome;
}

Outcome CHttpDownloader::LengthOutcome() const {
  std::lock_guard<std::mutex> lock(LengthLock);
  return LengthResult;
}

void CHttpDownloader::NoteRedirect(const std::string& url) {
  std::lock_guard<std::mutex> lock(LengthLock);
  LengthRedirectedTo = url;
}

std::string CHttpDownloader::RedirectedTo() const {
  std::lock_guard<std::mutex> lock(LengthLock);
  return LengthRedirectedTo;
}

bool CHttpDownloader::SplitAndLaunchLocked(const RequestTarget& target,
                                           const std::string& destinationPath, int segmentCount,
                                           int answered) {
  bool sameFile = destinationPath == DestinationPath;
  DestinationPath = destinationPath;
  if (segmentCount < 1 || segmentCount > kMaxSegments) {
    if (answered != kNoConnection) CloseConnection(answered);
    return false;
  }
  // The same file begun again (a start after a stop) keeps its parts: the new segments find
  // them under their names and go on from them. Another file's parts go.
  if (Segments) {
    if (sameFile)
      StopAndJoinLocked();
    else
      StopAndDeletePartsLocked();
    DestroySegmentsLocked();
  }
  // The fields are filled before the array is published, so the counters and GetSegment never
  // see a half-made segment.
  SegmentInfo* segments = new SegmentInfo[segmentCount];
  uint32_t total = TotalSize.load();
  for (int i = 0; i < segmentCount; ++i) {
    SegmentInfo& segment = segments[i];
    segment.Target = target;
    SegmentRange(total, segmentCount, i, &segment.Begin, &segment.End);
    segment.PartPath = ClaimPart(PartPath(destinationPath, i), segment.End - segment.Begin);
  }
  RemovePartsBeyond(destinationPath, segmentCount);
  {
    std::lock_guard<std::mutex> lock(SegmentsLock);
    Segments = segments;
    SegmentCount = segmentCount;
  }
  // The second segment's header is waited for longer (kPatientHeaderFactor says why).
  for (int i = 0; i < segmentCount; ++i)
    LaunchWorker(Segments[i], i == 0 ? answered : kNoConnection, i == 1);
  std::lock_guard<std::mutex> lock(SegmentsLock);
  return !AnyState(SegmentFailed);
}

// answered: a connection whose reply to this segment's own request has been read (see
// WorkerLaunch); it moves under the segment's stop, so a pause wakes it like any other.
// patientHeader: its first request waits kPatientHeaderFactor times the deadline for its header.
void CHttpDownloader::LaunchWorker(SegmentInfo& segment, int answered, bool patientHeader) {
  segment.BeginRun();
  WorkerLaunch launch;
  launch.TotalSize = TotalSize.load();
  launch.Settled = SettleSignal;
  launch.Limits = Limits;
  if (patientHeader) launch.Limits.HeaderMs *= kPatientHeaderFactor;
  if (answered != kNoConnection) {
    // Its body starts at the file's first byte: of no use to a part that a resume goes on
    // from. A stop of the length request shut it down.
    if (sys::FileSize(segment.PartPath) > 0 || !MoveUnderStop(answered, &segment.StopSignal))
      CloseConnection(answered);
    else
      launch.Answered = answered;
  }
  segment.Worker = std::thread(RunSegmentWorker, &segment, launch);
}

uint32_t CHttpDownloader::ReceivedBytes() const {
  std::lock_guard<std::mutex> segments(SegmentsLock);
  uint32_t sum = 0;
  for (int i = 0; i < SegmentCount; ++i) sum += Segments[i].Received.load();
  return sum;
}

bool CHttpDownloader::IsComplete() const {
  std::lock_guard<std::mutex> segments(SegmentsLock);
  if (SegmentCount == 0) return false;
  uint32_t sum = 0;
  for (int i = 0; i < SegmentCount; ++i) {
    if (Segments[i].State.load() != SegmentComplete) return false;
    sum += Segments[i].Received.load();
  }
  return sum >= TotalSize.load();
}

bool CHttpDownloader::HasFailedSegment() const {
  std::lock_guard<std::mutex> segments(SegmentsLock);
  return AnyState(SegmentFailed);
}

bool CHttpDownloader::AnyRangeAnswered() const {
  std::lock_guard<std::mutex> segments(SegmentsLock);
  for (int i = 0; i < SegmentCount; ++i) {
    if (Segments[i].RangeAnswered.load()) return true;
  }
  return false;
}

bool CHttpDownloader::IsMoving() const {
  std::lock_guard<std::mutex> segments(SegmentsLock);
  return AnyState(SegmentRunning);
}

bool CHttpDownloader::AnyState(int32_t state) const {
  for (int i = 0; i < SegmentCount; ++i) {
    if (Segments[i].State.load() == state) return true;
  }
  return false;
}

void CHttpDownloader::StopAndJoinLocked() {
  for (int i = 0; i < SegmentCount; ++i) {
    Segments[i].State.store(SegmentStopped);
    RaiseStop(&Segments[i].StopSignal);  // a blocked receive returns now, not after its time-out
  }
  for (int i = 0; i < SegmentCount; ++i) {
    if (Segments[i].Worker.joinable()) Segments[i].Worker.join();
  }
}

bool CHttpDownloader::StopWorkers() {
  std::lock_guard<std::mutex> control(ControlLock);
  if (SegmentCount == 0) return false;
  StopAndJoinLocked();
  return true;
}

// A segment whose worker is still at work keeps it: a segment never has two workers, and two
// writers would tear its part file.
bool CHttpDownloader::ResumeWorkers() {
  std::lock_guard<std::mutex> control(ControlLock);
  if (SegmentCount == 0) return false;
  for (int i = 0; i < SegmentCount; ++i) {
    SegmentInfo& segment = Segments[i];
    if (segment.Worker.joinable()) {
      if (!segment.WorkerEnded.load()) continue;
      segment.Worker.join();
    }
    LaunchWorker(segment, kNoConnection);
  }
  std::lock_guard<std::mutex> segments(SegmentsLock);
  return !AnyState(SegmentFailed);
}

// Only a failed or stopped segment whose worker has ended: a segment never has two workers.
bool CHttpDownloader::ResumeSegment(int index) {
  std::lock_guard<std::mutex> control(ControlLock);
  if (index < 0 || index >= SegmentCount) return false;
  SegmentInfo& segment = Segments[index];
  int32_t state = segment.State.load();
  if (state == SegmentRunning || state == SegmentComplete || !segment.WorkerEnded.load())
    return false;
  if (segment.Worker.joinable()) segment.Worker.join();
  LaunchWorker(segment, kNoConnection);
  return true;
}

bool CHttpDownloader::StopAndDeleteParts() {
  std::lock_guard<std::mutex> control(ControlLock);
  return StopAndDeletePartsLocked();
}

bool CHttpDownloader::StopAndDeletePartsLocked() {
  if (SegmentCount == 0) return false;
  StopAndJoinLocked();
  bool allGone = true;
  for (int i = 0; i < SegmentCount; ++i) {
    if (!sys::RemoveFile(Segments[i].PartPath)) allGone = false;
  }
  return allGone;
}

bool CHttpDownloader::DeleteCompleteParts() {
  std::lock_guard<std::mutex> control(ControlLock);
  if (SegmentCount == 0) return false;
  {
    std::lock_guard<std::mutex> segments(SegmentsLock);
    for (int i = 0; i < SegmentCount; ++i) {
      if (Segments[i].State.load() != SegmentComplete) return false;
    }
  }
  // A complete segment's worker has closed its part and is ending.
  bool allGone = true;
  for (int i = 0; i < SegmentCount; ++i) {
    if (Segments[i].Worker.joinable()) Segments[i].Worker.join();
    if (!sys::RemoveFile(Segments[i].PartPath)) allGone = false;
  }
  return allGone;
}

void CHttpDownloader::DestroySegmentsLocked() {
  std::lock_guard<std::mutex> segments(SegmentsLock);
  delete[] Segments;
  Segments = nullptr;
  SegmentCount = 0;
}

bool CHttpDownloader::Merge(const std::string& destinationPath) {
  std::lock_guard<std::mutex> control(ControlLock);
  if (!destinationPath.empty()) DestinationPath = destinationPath;

  // Workers of complete segments are ending anyway; wait a bounded time, then join those
  // that have ended (one that has not is joined by the next stop).
  for (unsigned waited = 0; waited < kMergeWaitMs; waited += kMergePollMs) {
    bool allEnded = true;
    for (int i = 0; i < SegmentCount; ++i) allEnded = allEnded && Segments[i].WorkerEnded.load();
    if (allEnded) break;
    sys::SleepMs(kMergePollMs);
  }
  for (int i = 0; i < SegmentCount; ++i) {
    if (Segments[i].WorkerEnded.load() && Segments[i].Worker.joinable()) Segments[i].Worker.join();
  }
  if (SegmentCount == 0) return false;
  {
    std::lock_guard<std::mutex> segments(SegmentsLock);
    if (AnyState(SegmentFailed)) return false;
  }

  if (sys::PathExists(DestinationPath) && sys::IsReadOnly(DestinationPath))
    sys::ClearReadOnly(DestinationPath);
  FILE* destination = sys::OpenFile(DestinationPath, "wb");
  if (!destination) return false;
  CopyResult result = CopyResult::Copied;
  std::vector<char> buffer(kCopyChunk);
  for (int i = 0; i < SegmentCount && result == CopyResult::Copied; ++i)
    result = CopyPart(Segments[i], destination, buffer);
  bool closed = fclose(destination) == 0;
  if (result == CopyResult::Copied && closed) return true;
  // What was written is not the file: take it away rather than leave a damaged copy.
  sys::RemoveFile(DestinationPath);
  return false;
}

std::string CHttpDownloader::GetDestinationPath() const {
  std::lock_guard<std::mutex> control(ControlLock);
  return DestinationPath;
}

int CHttpDownloader::GetSegmentCount() const {
  std::lock_guard<std::mutex> segments(SegmentsLock);
  return SegmentCount;
}

CHttpDownloader::SegmentView CHttpDownloader::GetSegment(int index) const {
  std::lock_guard<std::mutex> segments(SegmentsLock);
  SegmentView view{0, 0, 0, SegmentStopped, std::string(), Outcome()};
  if (index < 0 || index >= SegmentCount) return view;
  const SegmentInfo& segment = Segments[index];
  view.Begin = segment.Begin;
  view.End = segment.End;
  view.Received = segment.Received.load();
  view.State = segment.State.load();
  view.PartPath = segment.PartPath;
  view.Met = segment.Met();
  return view;
}
