// One file of a download job: where it comes from, where it ends up, and what to run after.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "sys/Files.h"

enum ItemState : int32_t {
  ItemPending = 0,      // not yet started, or reset to be started again
  ItemDownloading = 1,  // its file is being downloaded
  ItemDone = 2,         // its file is complete; also: its program has ended
  ItemRunning = 3,      // its program has been started and is being waited for
  ItemFailed = 4,       // broken segments being restarted, its program failed to start, or a
                        // stop came while its program was still running
};

struct DownloadItem {
  std::string Url;        // unique within the job, compared without regard to letter case
  std::string LocalPath;  // empty: the job picks a path in the temporary folder at start
  std::atomic<uint32_t> Size{0};  // the caller's estimate until the item starts, then the length
  int32_t RunAfterDownload = 0;
  std::string Arguments;
  std::string NotifyUrl;
  std::atomic<int32_t> State{ItemPending};

  // Lower-case hex SHA-256 that the downloaded file must have; empty: not pinned (tests only).
  std::string ExpectedSha256;
  // Comma-separated lower-case hex SHA-256 values of publishers' public keys (DER
  // SubjectPublicKeyInfo): a file validly signed by one of them passes without a digest.
  std::string PublisherKeys;
  // Keeps the checked file open against writing from its check until its program has started.
  sys::FileHold CheckedFile;
  // Set once its program has ended; an exit code other than a success (RunPhase.h) fails
  // the job.
  std::atomic<int32_t> HasExitCode{0};
  std::atomic<uint32_t> ExitCode{0};
};
