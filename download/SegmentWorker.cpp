#include "download/SegmentWorker.h"

#include <cstdio>
#include <vector>

#include "download/HttpClient.h"
#include "download/RequestClose.h"
#include "download/SegmentInfo.h"
#include "download/WakeSignal.h"
#include "sys/Files.h"
#include "sys/Net.h"

const char kPartWholeLine[] = "文件下载成功！下载结束！";

namespace {

// A receive asks for this much at most, and never for more than its range still lacks, so a
// part ends exactly at its range's end. Part files are written through a buffer as large.
const int kReceiveChunk = 64 * 1024;
const int kRangeNotSatisfiable = 416;
// A segment that receives less than this within the window is as good as broken: a server
// trickling a byte at a time would otherwise hold it for ever without a time-out.
const uint32_t kStallWindowMs = 30000;
const uint32_t kStallWindowBytes = 1024;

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

// A part file that cannot be opened or written fails the segment for the disk's sake.
void FailForTheDisk(SegmentInfo* segment) {
  segment->DiskFault.store(1);
  Settle(segment, SegmentFailed);
}

// Receives the body into the part file until the range is whole, the peer closes, goes silent
// or trickles, a write fails, or a stop comes. False when a write failed.
bool ReceiveBody(SegmentInfo* segment, int connection, FILE* part, uint32_t need) {
  std::vector<char> buffer(kReceiveChunk);
  uint32_t windowStart = sys::TickCount();
  uint32_t windowBytes = segment->Received.load();
  while (segment->State.load() == SegmentRunning && segment->Received.load() < need) {
    uint32_t lacking = need - segment->Received.load();
    int ask = lacking < uint32_t(kReceiveChunk) ? int(lacking) : kReceiveChunk;
    // Waiting first, rather than in the receive itself, lets a stop end a silent server's
    // wait at once.
    if (!WaitToReceive(connection, kSocketTimeoutMs)) break;
    int got = sys::NetRecv(connection, buffer.data(), ask);
    if (got <= 0) break;
    if (fwrite(buffer.data(), 1, size_t(got), part) != size_t(got)) return false;
    uint32_t received = segment->Received.fetch_add(uint32_t(got)) + uint32_t(got);
    if (sys::TickCount() - windowStart >= kStallWindowMs) {
      if (received - windowBytes < kStallWindowBytes) break;
      windowStart = sys::TickCount();
      windowBytes = received;
    }
  }
  return true;
}

// After a failed write (a full disk) the stream's buffer may have lost bytes in the middle of
// what reached the disk, so the part can no longer be trusted: it is emptied, and the segment
// starts its range again on the next resume.
void DiscardPart(const std::string& path) {
  FILE* part = sys::OpenFile(path, "wb");
  if (part) fclose(part);
}

void Fetch(SegmentInfo* segment, int connection, uint32_t total) {
  uint32_t need = segment->End - segment->Begin;
  uint32_t have = PartSize(segment->PartPath);
  segment->Received.store(have);
  if (have >= need) {
    segment->Received.store(need);
    CloseConnection(connection);
    printf("%s\n", kPartWholeLine);
    fflush(stdout);
    Settle(segment, SegmentComplete);
    return;
  }

  // A folder that has taken the part's name is not a part, whatever opening it gives.
  if (sys::IsFolder(segment->PartPath)) {
    CloseConnection(connection);
    FailForTheDisk(segment);
    return;
  }
  bool exists = sys::PathExists(segment->PartPath);
  FILE* part = sys::OpenFile(segment->PartPath, exists ? "r+b" : "w+b");
  if (!part) {
    CloseConnection(connection);
    FailForTheDisk(segment);
    return;
  }
  setvbuf(part, nullptr, _IOFBF, kReceiveChunk);

  uint32_t rangeStart = segment->Begin + have;
  const RequestTarget& target = segment->Target;
  int status = 0;
  bool accepted = SendGetRequest(connection, target.Host, target.FolderUrl, target.FileName,
                                 rangeStart, total, &status);
  // A server that answers a ranged request with 200 sends the file from its first byte, and a
  // 206 for another range starts elsewhere: those bytes do not belong at this offset.
  bool otherBytes = status == kWrongRangeStatus || (accepted && rangeStart != 0 && status == 200);
  if (!accepted || otherBytes) {
    fclose(part);
    CloseUnlessSendFailed(connection, status);
    if (status == kRangeNotSatisfiable) segment->RangeRefused.store(1);
    if (otherBytes) segment->RangesIgnored.store(1);
    Settle(segment, SegmentFailed);
    return;
  }

  bool positioned = fseek(part, long(have), SEEK_SET) == 0;
  bool written = positioned && ReceiveBody(segment, connection, part, need);
  written = fclose(part) == 0 && written;
  CloseConnection(connection);
  if (!written) {
    DiscardPart(segment->PartPath);
    segment->Received.store(0);
    segment->DiskFault.store(1);
  }

  if (segment->State.load() == SegmentStopped) return;
  uint32_t size = PartSize(segment->PartPath);
  segment->Received.store(size);
  Settle(segment, written && size >= need ? SegmentComplete : SegmentFailed);
}

}  // namespace

void RunSegmentWorker(SegmentInfo* segment, WorkerLaunch launch) {
  int connection = OpenTargetConnection(segment->Target, &segment->StopSignal);
  if (connection == kNoConnection) {
    Settle(segment, SegmentFailed);
  } else if (segment->State.load() == SegmentStopped) {
    CloseConnection(connection);  // a stop came while connecting
  } else {
    Fetch(segment, connection, launch.TotalSize);
  }
  // The job is told only after the worker's end is visible, so a merge it starts at once does
  // not wait for this worker. A stopped segment has nothing to tell.
  bool tell = segment->State.load() != SegmentStopped;
  segment->WorkerEnded.store(1);
  if (tell && launch.Settled) launch.Settled->Notify();
}
