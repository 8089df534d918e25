#include "download/SegmentWorker.h"

#include <cstdio>
#include <vector>

#include "download/route/Connection.h"
#include "download/http/HttpClient.h"
#include "download/http/LengthReply.h"
#include "download/http/Redirect.h"
#include "download/SegmentInfo.h"
#include "download/WakeSignal.h"
#include "sys/Files.h"
#include "sys/Net.h"

const char kPartWholeLine[] = "文件下载成功！下载结束！";

namespace {

// A receive asks for this much at most, and never for more than its range still lacks, so a
// part ends exactly at its range's end. Part files are written through a buffer as large.
const int kReceiveChunk = 64 * 1024;

// Leaves a running segment in its final state. A stop that came in the meantime wins: the
// segment then stays stopped, so a pause is never turned into a failure or a completion.
void Settle(SegmentInfo* segment, int32_t finalState) {
  int32_t expected = SegmentRunning;
  segment->State.compare_exchange_strong(expected, finalState);
}

uint32_t PartSize(const std::string& path) {
  if (!sys::PathExists(path) || sys::IsFolder(path)) return 0;
  int64_t size = sys::FileSize(path);
  return size > 0 ? uint32_t(size) : 0;
}

// Fails the segment for what it met; a worker that names nothing lost its connection.
void Fail(SegmentInfo* segment, Outcome outcome) {
  if (outcome.What == Fault::None) outcome.What = Fault::NoConnection;
  segment->Meet(outcome);
  Settle(segment, SegmentFailed);
}

// A part file that cannot be opened or written fails the segment for the disk's sake.
void FailForTheDisk(SegmentInfo* segment) {
  Outcome disk;
  disk.What = Fault::Disk;
  Fail(segment, disk);
}

enum class BodyEnd { Done, PeerClosed, TooSlow, WriteFailed };

// Receives the body into the part file until the range is whole, a stop comes, a write fails,
// the peer closes, or the low-speed rule breaks the connection: fewer than LowSpeedBytes
// arrived in LowSpeedWindowMs. The window is measured from the last time that many bytes had
// come together, so a line that delivers a kibibyte now and then, with long silences between,
// keeps its connection; one that trickles or falls silent loses it one window later.
BodyEnd ReceiveBody(SegmentInfo* segment, int connection, FILE* part, uint32_t need,
                    const ReceiveLimits& limits) {
  std::vector<char> buffer(kReceiveChunk);
  uint32_t markTime = sys::TickCount();
  uint32_t markBytes = segment->Received.load();
  while (segment->State.load() == SegmentRunning && segment->Received.load() < need) {
    uint32_t quiet = sys::TickCount() - markTime;
    if (quiet >= limits.LowSpeedWindowMs) return BodyEnd::TooSlow;
    // Waiting first, rather than in the receive itself, lets a stop end the wait at once.
    if (!WaitToReceive(connection, limits.LowSpeedWindowMs - quiet)) {
      if (StopRaisedFor(connection)) return BodyEnd::Done;
      continue;  // the window has passed: the check above decides
    }
    uint32_t lacking = need - segment->Received.load();
    int ask = lacking < uint32_t(kReceiveChunk) ? int(lacking) : kReceiveChunk;
    int got = ConnectionReceive(connection, buffer.data(), ask);
    if (got <= 0) return BodyEnd::PeerClosed;
    if (fwrite(buffer.data(), 1, size_t(got), part) != size_t(got)) return BodyEnd::WriteFailed;
    uint32_t received = segment->Received.fetch_add(uint32_t(got)) + uint32_t(got);
    if (received - markBytes >= limits.LowSpeedBytes) {
      markTime = sys::TickCount();
      markBytes = received;
    }
  }
  return BodyEnd::Done;
}

// After a failed write (a full disk) the stream's buffer may have lost bytes in the middle of
// what reached the disk, so the part can no longer be trusted: it is emptied, and the segment
// starts its range again on the next resume.
void DiscardPart(const std::string& path) {
  FILE* part = sys::OpenFile(path, "wb");
  if (part) fclose(part);
}

// A part that already holds its whole range needs no request: the segment is complete.
void CompleteWholePart(SegmentInfo* segment, int connection, uint32_t need) {
  segment->Received.store(need);
  CloseConnection(connection);
  printf("%s\n", kPartWholeLine);
  fflush(stdout);
  Settle(segment, SegmentComplete);
}

// Opens the part file for writing on from its end, or fails the segment for the disk's sake
// (and closes the connection) and gives none.
FILE* OpenPart(SegmentInfo* segment, int connection) {
  // A folder that has taken the part's name is not a part, whatever opening it gives.
  FILE* part = nullptr;
  if (!sys::IsFolder(segment->PartPath)) {
    bool exists = sys::PathExists(segment->PartPath);
    part = sys::OpenFile(segment->PartPath, exists ? "r+b" : "w+b");
  }
  if (!part) {
    CloseConnection(connection);
    FailForTheDisk(segment);
    return nullptr;
  }
  setvbuf(part, nullptr, _IOFBF, kReceiveChunk);
  return part;
}

// Asks for the range from the part's end and gives the connection its body comes on (another
// one when the request was redirected). kNoConnection, with the part closed, the connections
// closed and the segment failed for what the reply said, when it does not bring those bytes.
int AskForRest(SegmentInfo* segment, int connection, FILE* part, uint32_t have,
               const WorkerLaunch& launch) {
  uint32_t rangeStart = segment->Begin + have;
  uint32_t total = launch.TotalSize;
  // A redirected range is followed to where it points, for this request alone: the next
  // one asks the segment's own target again.
  FollowedReply reply = GetFollowingRedirects(connection, segment->Target, rangeStart, total,
                                              &segment->StopSignal, launch.Limits.HeaderMs);
  Outcome met = reply.Result;
  if (reply.Accepted && !NotTheFile(reply.Reply.c_str(), total - rangeStart)) {
    if (rangeStart > 0) segment->RangeAnswered.store(1);
    return reply.Connection;
  }
  if (reply.Accepted) {
    CloseConnection(reply.Connection);
    met.What = Fault::NotTheFile;
  } else if (met.What == Fault::RangesIgnored && LooksLikeAPage(reply.Reply.c_str())) {
    met.What = Fault::NotTheFile;  // a page, not the whole file of a server ignoring ranges
  }
  fclose(part);
  Fail(segment, met);
  return kNoConnection;
}

// Receives the body into the part from its end on, closes both and settles the segment by the
// part's size. False, with nothing settled, when a handed-over connection ended before its
// first body byte.
bool ReceiveRest(SegmentInfo* segment, int connection, FILE* part, uint32_t have, uint32_t need,
                 const WorkerLaunch& launch, bool answered) {
  bool positioned = fseek(part, long(have), SEEK_SET) == 0;
  BodyEnd end = positioned ? ReceiveBody(segment, connection, part, need, launch.Limits)
                           : BodyEnd::WriteFailed;
  bool written = fclose(part) == 0 && end != BodyEnd::WriteFailed;
  CloseConnection(connection);
  // A server that ends the reply after its header (it answered the length and nothing more)
  // has sent none of the body: the segment asks again as it would have without the handover.
  if (answered && written && end == BodyEnd::PeerClosed && segment->Received.load() == 0)
    return false;
  if (!written) {
    DiscardPart(segment->PartPath);
    segment->Received.store(0);
    FailForTheDisk(segment);
    return true;
  }

  if (segment->State.load() == SegmentStopped) return true;
  uint32_t size = PartSize(segment->PartPath);
  segment->Received.store(size);
  if (size >= need)
    Settle(segment, SegmentComplete);
  else
    Fail(segment, Outcome());  // the connection ended or stalled before the range's end
  return true;
}

// Asks for what the part lacks (unless the connection was handed over already answered) and
// receives it. False, with nothing settled, when a handed-over connection closed before its
// first body byte: the worker then asks on a connection of its own.
bool Fetch(SegmentInfo* segment, int connection, const WorkerLaunch& launch, bool answered) {
  uint32_t need = segment->End - segment->Begin;
  uint32_t have = PartSize(segment->PartPath);
  segment->Received.store(have);
  if (have >= need) {
    CompleteWholePart(segment, connection, need);
    return true;
  }
  FILE* part = OpenPart(segment, connection);
  if (!part) return true;
  // The answered connection's request asked from byte 0: it serves only a part still empty.
  if (answered && have != 0) {
    fclose(part);
    CloseConnection(connection);
    return false;
  }
  if (!answered) {
    connection = AskForRest(segment, connection, part, have, launch);
    if (connection == kNoConnection) return true;
  }
  return ReceiveRest(segment, connection, part, have, need, launch, answered);
}

void Connect(SegmentInfo* segment, const WorkerLaunch& launch) {
  Outcome connected;
  int connection = OpenTargetConnection(segment->Target, &segment->StopSignal, &connected);
  if (connection == kNoConnection) {
    Fail(segment, connected);
  } else if (segment->State.load() == SegmentStopped) {
    CloseConnection(connection);  // a stop came while connecting
  } else {
    Fetch(segment, connection, launch, false);
  }
}

}  // namespace

void RunSegmentWorker(SegmentInfo* segment, WorkerLaunch launch) {
  bool done = false;
  if (launch.Answered != kNoConnection) {
    if (segment->State.load() == SegmentStopped) {
      CloseConnection(launch.Answered);
      done = true;
    } else {
      done = Fetch(segment, launch.Answered, launch, true);
    }
  }
  if (!done) Connect(segment, launch);
  // The job is told only after the worker's end is visible, so a merge it starts at once does
  // not wait for this worker. A stopped segment has nothing to tell.
  bool tell = segment->State.load() != SegmentStopped;
  segment->WorkerEnded.store(1);
  if (tell && launch.Settled) launch.Settled->Notify();
}
