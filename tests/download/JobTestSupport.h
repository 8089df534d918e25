// What the job's tests share (JobRunTest, JobPauseStopTest, JobFaultTest, JobLengthReplyTest):
// the job against a real nginx and the fault proxy, items described by the name they are served
// under, and programs that record how they ran (natively small shell scripts, under Wine a
// small Win32 program).
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "download/DownloadJob.h"
#include "tests/download/EngineTestSupport.h"
#include "tests/download/QuickClock.h"

// A program that writes, one line per start and per end, into run-log.txt beside itself:
//   start|<command line>|<working folder>|<size of A.exe>|<size of B.exe>   and   end|<path>
// Its arguments steer it: /WAIT waits for a file "release", /SLOW takes a second,
// /EXITCODE=N ends with N, /EXIT3IFFLAG ends with 3 while a file "flag" is there.
std::string RecorderProgram();
// The command line as the recorder writes it for a program started with these arguments.
std::string RecordedCommandLine(const std::string& path, const std::string& arguments);
std::string WorkingFolder();

// One item of a job, by the name it is served under.
struct ItemSpec {
  ItemSpec(std::string name, std::string digest = "", int32_t run = 0, std::string arguments = "",
           std::string localPath = "", uint32_t size = 0, std::string notifyUrl = "")
      : name(std::move(name)), digest(std::move(digest)), run(run),
        arguments(std::move(arguments)), localPath(std::move(localPath)), size(size),
        notifyUrl(std::move(notifyUrl)) {}
  std::string name;
  std::string digest;     // the pinned SHA-256; empty: not pinned
  int32_t run;            // RunAfterDownload
  std::string arguments;
  std::string localPath;  // empty: the job picks a path in the temporary folder
  uint32_t size;          // the caller's estimate
  std::string notifyUrl;
};

class Job : public EngineTest {
 protected:
  // The set-up most tests share: a job of `segments` per file that reaches the server on
  // `port`, holding the items in order, started. It lives until the test ends. With a clock,
  // the job waits out its back-off on it (QuickClock.h).
  CDownloadJob& StartJob(int port, const std::vector<ItemSpec>& items, int segments = 4,
                         QuickClock* clock = nullptr);
  // The jobs end before the server, the proxy and the folder they use.
  void TearDown() override;
  // The recorders' whole lines: a line without its end is still being written.
  std::vector<std::string> RunLog();
  bool WaitFinished(const CDownloadJob& job, unsigned limitMs = 120000);
  // A proxy whose every connection is throttled until `fast` is set.
  void StartSlowProxy(std::shared_ptr<std::atomic<int>> fast);
  bool ProxyWasAskedFrom(uint32_t rangeStart);
  // Requests without a Range line: length requests, and segment 0's resumes.
  size_t LengthRequests();
  // Requests without a Range line come one for each start (the length request, whose
  // connection goes on as segment 0), and one more for each resume that found segment 0's part
  // still empty: the job stops the workers as soon as a segment breaks, which may come before
  // segment 0's first byte.
  void ExpectStarts(size_t starts, size_t resumes);
  // A file that is complete and checked leaves no part ("<name>_<index>", "_tmp" after it)
  // in the folder, however its download went.
  void ExpectNoPartFiles();

 private:
  std::vector<std::unique_ptr<CDownloadJob>> jobs_;
};
