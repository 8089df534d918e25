#include "download/SegmentWorker.h"

#include <cstdio>

#include "download/HttpClient.h"
#include "download/HttpDownloader.h"
#include "download/RequestClose.h"
#include "download/SegmentInfo.h"
#include "sys/Files.h"
#include "sys/Net.h"

const char kPartWholeLine[] = "文件下载成功！下载结束！";

namespace {

const int kReceiveChunk = 1024;
const int kRangeNotSatisfiable = 416;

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

int Connect(const SegmentInfo* segment) {
  if (segment->UseProxy)
    return OpenTunnel(segment->ProxyHost, segment->ProxyPort, segment->Host, segment->Port);
  return OpenConnection(segment->Host, segment->Port);
}

// Receives the body into the part file until the range is whole, the peer closes or goes
// silent, a write fails, or a stop comes. False when a write failed.
bool ReceiveBody(SegmentInfo* segment, int connection, FILE* part, uint32_t need) {
  char buffer[kReceiveChunk];
  while (segment->State.load() == SegmentRunning && segment->Received.load() < need) {
    int got = sys::NetRecv(connection, buffer, kReceiveChunk);
    if (got <= 0) break;
    if (fwrite(buffer, 1, size_t(got), part) != size_t(got)) return false;
    segment->Received.fetch_add(uint32_t(got));
  }
  return true;
}

// After a failed write (a full disk) the stream's buffer may have lost bytes in the middle of
// what reached the disk, so the part can no longer be trusted: it is emptied, and the segment
// starts its range again on the next resume.
void DiscardPart(const std::string& path) {
  FILE* part = fopen(path.c_str(), "wb");
  if (part) fclose(part);
}

void Fetch(SegmentInfo* segment, int connection) {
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

  bool exists = sys::PathExists(segment->PartPath);
  FILE* part = fopen(segment->PartPath.c_str(), exists ? "r+b" : "w+b");
  if (!part) {
    Settle(segment, SegmentFailed);
    CloseConnection(connection);
    return;
  }

  uint32_t rangeStart = segment->Begin + have;
  uint32_t total = segment->Owner->GetTotalSize();
  int status = 0;
  if (!SendGetRequest(connection, segment->Host, segment->FolderUrl, segment->FileName,
                      rangeStart, total, &status)) {
    fclose(part);
    CloseUnlessSendFailed(connection, status);
    if (status == kRangeNotSatisfiable) segment->Owner->NoteRangeRefused();
    Settle(segment, SegmentFailed);
    return;
  }
  // A server that answers a ranged request with 200 sends the file from its first byte: those
  // bytes do not belong at this offset.
  if (rangeStart != 0 && status == 200) {
    fclose(part);
    CloseConnection(connection);
    Settle(segment, SegmentFailed);
    return;
  }

  bool positioned = fseek(part, long(have), SEEK_SET) == 0;
  bool written = positioned && ReceiveBody(segment, connection, part, need);
  written = fclose(part) == 0 && written;
  CloseConnection(connection);
  if (positioned && !written) {
    DiscardPart(segment->PartPath);
    segment->Received.store(0);
  }

  if (segment->State.load() == SegmentStopped) return;
  uint32_t size = PartSize(segment->PartPath);
  segment->Received.store(size);
  Settle(segment, written && size >= need ? SegmentComplete : SegmentFailed);
}

}  // namespace

void RunSegmentWorker(SegmentInfo* segment) {
  int connection = Connect(segment);
  if (connection == kNoConnection) {
    Settle(segment, SegmentFailed);
  } else if (segment->State.load() == SegmentStopped) {
    CloseConnection(connection);  // a stop came while connecting
  } else {
    Fetch(segment, connection);
  }
  segment->WorkerEnded.store(1);
}
