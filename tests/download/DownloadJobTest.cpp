// The download job against a real nginx (and the fault proxy): items fetched one after the
// other, broken segments restarted, the digest check, and the run phase with real processes
// (natively small shell scripts, under Wine a small Win32 program) that record how they ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "download/CommandLine.h"
#include "download/DownloadJob.h"
#include "download/SegmentPlan.h"
#include "sys/Files.h"
#include "tests/download/EngineTestSupport.h"

#ifdef _WIN32
#include "sys/WinInetWin32.h"
#else
#include <signal.h>
#include <sys/resource.h>
#endif

namespace {

// What a recording program writes, one line per start and per end:
//   start|<command line>|<working folder>|<size of A.exe>|<size of B.exe>   and   end|<path>
#ifdef _WIN32
std::string RecorderProgram() {
  std::string linuxPath = RUN_RECORDER_PATH;  // the build's own path to the helper
  std::string path = "Z:" + linuxPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  std::string program = ReadWholeFile(path);
  EXPECT_FALSE(program.empty()) << path;
  return program;
}
// The raw command line, as the program got it.
std::string RecordedCommandLine(const std::string& path, const std::string& arguments) {
  return BuildCommandLine(path, arguments);
}
#else
std::string RecorderProgram() {
  return "#!/bin/sh\n"
         "dir=$(dirname \"$0\")\n"
         "size() { if [ -e \"$1\" ]; then wc -c < \"$1\" | tr -d ' '; else echo missing; fi; }\n"
         "echo \"start|$0 $*|$(pwd)|$(size \"$dir/A.exe\")|$(size \"$dir/B.exe\")\" >> "
         "\"$dir/run-log.txt\"\n"
         "case \"$*\" in *\"/WAIT\"*) n=0; while [ ! -e \"$dir/release\" ] && [ $n -lt 2400 ]; "
         "do sleep 0.05; n=$((n+1)); done;; esac\n"
         "case \"$*\" in *\"/SLOW\"*) sleep 1;; esac\n"
         "echo \"end|$0\" >> \"$dir/run-log.txt\"\n"
         "case \"$*\" in *\"/EXIT3IFFLAG\"*) [ -e \"$dir/flag\" ] && exit 3;; esac\n"
         "for a in \"$@\"; do case \"$a\" in /EXITCODE=*) exit \"${a#/EXITCODE=}\";; esac; done\n"
         "exit 0\n";
}
// The shell has taken the quotes off and joined the arguments with single spaces.
std::string RecordedCommandLine(const std::string& path, const std::string& arguments) {
  std::istringstream words(arguments);
  std::string line = path, word;
  while (words >> word) line += " " + word;
  return line;
}
#endif

std::string WorkingFolder() { return std::filesystem::current_path().string(); }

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
  // `port`, holding the items in order, started. It lives until the test ends.
  CDownloadJob& StartJob(int port, const std::vector<ItemSpec>& items, int segments = 4) {
    jobs_.push_back(std::make_unique<CDownloadJob>(segments));
    CDownloadJob& job = *jobs_.back();
    job.SetServerPort(port);
    for (const ItemSpec& item : items) {
      EXPECT_TRUE(job.AddItem(UrlOf(item.name), item.localPath, item.size, item.run,
                              item.arguments, item.notifyUrl, item.digest))
          << item.name;
    }
    EXPECT_TRUE(job.Start());
    return job;
  }
  // The jobs end before the server, the proxy and the folder they use.
  void TearDown() override {
    jobs_.clear();
    EngineTest::TearDown();
  }
  // The recorders' whole lines: a line without its end is still being written.
  std::vector<std::string> RunLog() {
    std::vector<std::string> lines;
    const std::string text = ReadWholeFile(InFolder("run-log.txt"));
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }
  bool WaitFinished(const CDownloadJob& job, unsigned limitMs = 120000) {
    return WaitUntil([&] { return job.IsFinished(); }, limitMs);
  }
  // A proxy whose every connection is throttled until `fast` is set.
  void StartSlowProxy(std::shared_ptr<std::atomic<int>> fast) {
    ASSERT_TRUE(proxy_.Start(server_.Port(), [fast](const FaultProxy::Request&) {
      FaultProxy::Plan plan;
      plan.throttleBytes = fast->load() ? 0 : 2048;
      return plan;
    }));
  }
  bool ProxyWasAskedFrom(uint32_t rangeStart) {
    for (const FaultProxy::Request& r : proxy_.Requests())
      if (r.hasRange && r.rangeStart == rangeStart) return true;
    return false;
  }
  size_t LengthRequests() {  // requests without a Range line: length requests, segment 0's resumes
    size_t count = 0;
    for (const FaultProxy::Request& r : proxy_.Requests()) count += !r.hasRange;
    return count;
  }
  // Requests without a Range line come one for each start (the length request, whose
  // connection goes on as segment 0), and one more for each resume that found segment 0's part
  // still empty: the job stops the workers as soon as a segment breaks, which may come before
  // segment 0's first byte.
  void ExpectStarts(size_t starts, size_t resumes) {
    EXPECT_GE(LengthRequests(), starts);
    EXPECT_LE(LengthRequests(), starts + resumes);
  }
  // A file that is complete and checked leaves no part ("<name>_<index>", "_tmp" after it)
  // in the folder, however its download went.
  void ExpectNoPartFiles() {
    for (const std::string& name : FilesIn(Folder())) {
      std::string stem = name;
      while (stem.size() > 4 && stem.compare(stem.size() - 4, 4, "_tmp") == 0)
        stem.resize(stem.size() - 4);
      size_t mark = stem.find_last_of('_');
      bool part = mark != std::string::npos && mark + 1 < stem.size() &&
                  stem.find_first_not_of("0123456789", mark + 1) == std::string::npos;
      EXPECT_FALSE(part) << name;
    }
  }

 private:
  std::vector<std::unique_ptr<CDownloadJob>> jobs_;
};

TEST(JobSetUp, SegmentCountOutsideOneToTwentyBecomesOne) {
  const int cases[][2] = {{0, 1}, {21, 1}, {-4, 1}, {1, 1}, {4, 4}, {20, 20}};
  for (const auto& c : cases) EXPECT_EQ(c[1], CDownloadJob(c[0]).GetSegmentCount()) << c[0];
}

TEST(JobSetUp, SameUrlInOtherLetterCaseIsRefused) {
  CDownloadJob job(4);
  EXPECT_TRUE(job.AddItem("http://h/download/UnityWebPlayer.exe", "", 633000, 1, " /S", ""));
  EXPECT_FALSE(job.AddItem("HTTP://H/download/unitywebplayer.EXE", "", 1, 0, "", ""));
  EXPECT_TRUE(job.AddItem("http://h/download/OrvakQPSetup.exe", "", 14382184, 1,
                          "/VERYSILENT /SILENT", ""));
  ASSERT_EQ(2, job.GetItemCount());
  EXPECT_EQ(633000u, job.GetItem(0).Size.load());
  EXPECT_EQ(ItemPending, job.GetItem(0).State.load());
  EXPECT_EQ(" /S", job.GetItem(0).Arguments);
}

TEST(JobSetUp, JobWithoutItemsEndsAtOnceAndIsNotFinished) {
  CDownloadJob job(4);
  EXPECT_TRUE(job.Start());
  EXPECT_TRUE(job.Stop());
  EXPECT_FALSE(job.IsFinished());
  EXPECT_EQ(nullptr, job.GetDownloader());
  EXPECT_FALSE(job.Pause());
  EXPECT_FALSE(job.Continue());
}

// Both files complete before anything runs; then each runs, in list order, waited for.
TEST_F(Job, TwoItemsDownloadedThenRunInOrderEachWaitedFor) {
  std::string program = RecorderProgram();
  Serve("A.exe", program);
  Serve("B.exe", program + std::string(70000, '\0'));  // a different, larger file
  std::string sizeA = std::to_string(program.size());
  std::string sizeB = std::to_string(program.size() + 70000);
  CDownloadJob& job =
      StartJob(server_.Port(), {{"A.exe", DigestOf(program), 1, " /S /SLOW", "", 633000},
                                {"B.exe", DigestOf(program + std::string(70000, '\0')), 1,
                                 "/VERYSILENT /SILENT", "", 14382184}});
  ASSERT_TRUE(WaitFinished(job));

  std::string pathA = InFolder("A.exe"), pathB = InFolder("B.exe");
  std::vector<std::string> expected = {
      "start|" + RecordedCommandLine(pathA, " /S /SLOW") + "|" + WorkingFolder() + "|" + sizeA +
          "|" + sizeB,
      "end|" + pathA,
      "start|" + RecordedCommandLine(pathB, "/VERYSILENT /SILENT") + "|" + WorkingFolder() +
          "|" + sizeA + "|" + sizeB,
      "end|" + pathB,
  };
  EXPECT_EQ(expected, RunLog());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ItemDone, job.GetItem(i).State.load()) << i;
    EXPECT_FALSE(job.GetItem(i).CheckedFile.Held()) << i;
  }
  EXPECT_EQ(pathA, job.GetItem(0).LocalPath);
  const JobProgress& progress = job.GetProgress();
  uint32_t both = uint32_t(program.size() * 2 + 70000);
  EXPECT_EQ(both, progress.TotalSize.load());
  EXPECT_EQ(both, progress.FinishedBytes.load());
  EXPECT_EQ(both, progress.TotalReceived.load());
  EXPECT_EQ(&job.GetItem(1), progress.CurrentItem.load());
  EXPECT_FALSE(job.Pause());  // nothing left to pause
  ExpectNoPartFiles();

  // One file after the other: every request for A.exe ended before the first for B.exe.
  // Four requests a file: the length request's connection goes on as segment 0.
  std::vector<NginxServer::Request> log = server_.WaitForRequests(8);
  ASSERT_EQ(8u, log.size());
  for (size_t i = 0; i < log.size(); ++i)
    EXPECT_NE(std::string::npos, log[i].line.find(i < 4 ? "/A.exe" : "/B.exe")) << i;

  // A second start finds nothing pending: no request, nothing run again.
  size_t requests = log.size();
  ASSERT_TRUE(job.Start());
  ASSERT_TRUE(WaitFinished(job));
  job.Stop();
  EXPECT_EQ(requests, server_.Requests().size());
  EXPECT_EQ(4u, RunLog().size());
}

// From its check until its program has started, a file to be run is held open so that nobody
// can write to it (Windows; natively there is no mandatory locking, so only the flow is seen).
TEST_F(Job, CheckedFileIsHeldAgainstWritingUntilItsProgramStarts) {
  std::string program = RecorderProgram();
  Serve("A.exe", program);
  Serve("later.bin", MakeContent(2000000, 34));
  auto fast = std::make_shared<std::atomic<int>>(0);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    if (r.target.find("later.bin") != std::string::npos && !fast->load()) plan.throttleBytes = 2048;
    return plan;
  }));
  CDownloadJob& job = StartJob(proxy_.Port(), {{"A.exe", DigestOf(program), 1}, {"later.bin"}});
  ASSERT_TRUE(WaitUntil([&] { return job.GetItem(1).State.load() == ItemDownloading; }));
  EXPECT_EQ(ItemDone, job.GetItem(0).State.load());
#ifdef _WIN32
  FILE* held = fopen(InFolder("A.exe").c_str(), "r+b");
  EXPECT_EQ(nullptr, held);
  if (held) fclose(held);
#endif
  EXPECT_TRUE(RunLog().empty());
  fast->store(1);
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(2u, RunLog().size());
  FILE* released = fopen(InFolder("A.exe").c_str(), "r+b");
  EXPECT_NE(nullptr, released);
  if (released) fclose(released);
}

// Prints how long the job takes for the package's size: length request, four ranges, merge,
// digest check, and the job's 200 ms polling.
TEST_F(Job, FigureForThePackageSize) {
  std::string content = MakeContent(14382184, 35);
  Serve("OrvakQPSetup.exe", content);
  uint32_t started = sys::TickCount();
  CDownloadJob& job =
      StartJob(server_.Port(), {{"OrvakQPSetup.exe", DigestOf(content), 0, "", "", 14382184}});
  ASSERT_TRUE(WaitFinished(job));
  uint32_t took = sys::TickCount() - started;
  printf("[ figure ] job: 14382184 bytes from nginx on loopback, checked: %u ms\n", took);
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("OrvakQPSetup.exe")));
}

// The first program cannot start: the job ends failed, not finished, and no further program
// starts. A second start after the file is mended runs what has not run, fetching nothing that
// is complete and checked again.
TEST_F(Job, ProgramThatCannotStartFailsTheJob) {
  std::string program = RecorderProgram();
  Serve("A.exe", MakeContent(5000, 21));  // not a program
  Serve("B.exe", program);
  CDownloadJob& job = StartJob(server_.Port(), {{"A.exe", "", 1}, {"B.exe", DigestOf(program), 1}});
  ASSERT_TRUE(WaitUntil([&] { return job.IsFailed(); }));
  EXPECT_FALSE(job.IsFinished());
  EXPECT_EQ(FailureProgramNotStarted, job.GetFailure());
  EXPECT_EQ(0, job.GetFailedItemIndex());
  EXPECT_EQ(ItemFailed, job.GetItem(0).State.load());
  EXPECT_EQ(0, job.GetItem(0).HasExitCode.load());
  EXPECT_EQ(ItemDone, job.GetItem(1).State.load());
  EXPECT_TRUE(RunLog().empty());

  // A.exe becomes a program (as a user might mend it): only the runs happen again.
  size_t requests = server_.WaitForRequests(8).size();
  ASSERT_TRUE(WriteWholeFile(InFolder("A.exe"), program));
  ASSERT_TRUE(job.Start());
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(FailureNone, job.GetFailure());
  EXPECT_EQ(-1, job.GetFailedItemIndex());
  EXPECT_EQ(4u, RunLog().size());
  EXPECT_EQ(requests, server_.Requests().size());
}

// Each installer's exit code, for either item: 0 and the two codes of an installer that
// succeeded and wants a restart go on as usual; any other code fails the job at that item,
// which keeps it, and an item after it does not run. Natively a process can only end with
// 0 to 255, so the codes above that are tried under Wine alone.
TEST_F(Job, ExitCodesOfSuccessGoOnAndAnyOtherFailsAtThatItem) {
  struct Row { uint32_t code; bool success; };
  const Row rows[] = {{0, true}, {3010, true}, {1641, true},
                      {1, false}, {2, false}, {0xC0000005u, false}};
  std::string program = RecorderProgram();
  Serve("A.exe", program);
  Serve("B.exe", program + "\n");
  for (const Row& r : rows) {
#ifndef _WIN32
    if (r.code > 255) continue;
#endif
    for (int failing = 0; failing < 2; ++failing) {
      SCOPED_TRACE(testing::Message() << "exit code " << r.code << " from item " << failing);
      sys::RemoveFile(InFolder("run-log.txt"));
      const std::string code = "/EXITCODE=" + std::to_string(r.code);
      CDownloadJob& job = StartJob(
          server_.Port(), {{"A.exe", DigestOf(program), 1, failing == 0 ? code : "/S"},
                           {"B.exe", DigestOf(program + "\n"), 1, failing == 1 ? code : "/S"}});
      ASSERT_TRUE(WaitUntil([&] { return job.IsFinished() || job.IsFailed(); }));
      EXPECT_EQ(r.success, job.IsFinished());
      EXPECT_EQ(r.success ? FailureNone : FailureProgramExitCode, job.GetFailure());
      EXPECT_EQ(r.success ? -1 : failing, job.GetFailedItemIndex());
      EXPECT_EQ(1, job.GetItem(failing).HasExitCode.load());
      EXPECT_EQ(r.code, job.GetItem(failing).ExitCode.load());
      EXPECT_EQ(r.success ? ItemDone : ItemFailed, job.GetItem(failing).State.load());
      const size_t runs = r.success || failing == 1 ? 2 : 1;
      EXPECT_EQ(2 * runs, RunLog().size());
      job.Stop();
    }
  }
}

// A package installer that said 0 and installed nothing: the window asks for it to run
// again, and the next start runs that program alone, fetching nothing.
TEST_F(Job, ProgramThatEndedWellRunsAgainWhenAskedAtTheNextStart) {
  std::string program = RecorderProgram();
  Serve("A.exe", program);
  Serve("B.exe", program + "\n");
  CDownloadJob& job = StartJob(server_.Port(), {{"A.exe", DigestOf(program), 1, "/S"},
                                                {"B.exe", DigestOf(program + "\n"), 1, "/S"}});
  ASSERT_TRUE(WaitFinished(job));
  ASSERT_EQ(4u, RunLog().size());
  size_t requests = server_.WaitForRequests(10).size();

  job.RunAgain(1);
  ASSERT_TRUE(job.Start());
  ASSERT_TRUE(WaitFinished(job));
  std::vector<std::string> log = RunLog();
  ASSERT_EQ(6u, log.size());
  EXPECT_NE(std::string::npos, log[4].find("B.exe")) << log[4];
  EXPECT_EQ(requests, server_.Requests().size());

  // Without the request a finished job runs nothing again.
  ASSERT_TRUE(job.Start());
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(6u, RunLog().size());
}

// A program that ends with 3 fails the job and its exit code is kept. A second start runs it
// again, but not the one before it, which ended with 0, and fetches nothing again.
TEST_F(Job, NonZeroExitCodeFailsTheJobAndASecondStartRunsOnlyThatProgramAgain) {
  std::string program = RecorderProgram();
  Serve("A.exe", program);
  Serve("B.exe", program + "\n");
  ASSERT_TRUE(WriteWholeFile(InFolder("flag"), ""));
  CDownloadJob& job =
      StartJob(server_.Port(), {{"A.exe", DigestOf(program), 1, "/S"},
                                {"B.exe", DigestOf(program + "\n"), 1, "/EXIT3IFFLAG"}});
  ASSERT_TRUE(WaitUntil([&] { return job.IsFailed(); }));
  EXPECT_EQ(FailureProgramExitCode, job.GetFailure());
  EXPECT_EQ(1, job.GetFailedItemIndex());
  EXPECT_EQ(1, job.GetItem(0).HasExitCode.load());
  EXPECT_EQ(0u, job.GetItem(0).ExitCode.load());
  EXPECT_EQ(1, job.GetItem(1).HasExitCode.load());
  EXPECT_EQ(3u, job.GetItem(1).ExitCode.load());
  EXPECT_FALSE(job.IsFinished());
  EXPECT_EQ(4u, RunLog().size());

  size_t requests = server_.WaitForRequests(8).size();
  sys::RemoveFile(InFolder("flag"));
  ASSERT_TRUE(job.Start());
  ASSERT_TRUE(WaitFinished(job));
  std::vector<std::string> log = RunLog();
  ASSERT_EQ(6u, log.size());
  EXPECT_NE(std::string::npos, log[4].find("B.exe")) << log[4];
  EXPECT_EQ(0u, job.GetItem(1).ExitCode.load());
  EXPECT_EQ(requests, server_.Requests().size());
}

// Stop while a program runs: the job stops waiting, the program keeps running.
TEST_F(Job, StopDuringTheRunPhaseLeavesTheProgramRunning) {
  std::string program = RecorderProgram();
  Serve("A.exe", program);
  CDownloadJob& job = StartJob(server_.Port(), {{"A.exe", "", 1, "/WAIT"}});
  ASSERT_TRUE(WaitUntil([&] { return RunLog().size() == 1; }));
  EXPECT_EQ(ItemRunning, job.GetItem(0).State.load());
  EXPECT_TRUE(job.Stop());
  EXPECT_EQ(ItemFailed, job.GetItem(0).State.load());
  ASSERT_TRUE(WriteWholeFile(InFolder("release"), ""));
  EXPECT_TRUE(WaitUntil([&] { return RunLog().size() == 2; }));
}

// Pause stops every segment with its part in place; continue finishes from the parts.
TEST_F(Job, PauseAndContinueResumeEverySegmentFromItsPart) {
  std::string content = MakeContent(3000000, 22);
  Serve("p.bin", content);
  auto fast = std::make_shared<std::atomic<int>>(0);
  StartSlowProxy(fast);
  CDownloadJob& job = StartJob(proxy_.Port(), {{"p.bin", DigestOf(content)}});
  // All four segments seen asking by the proxy, so that every later request is the resume's.
  ASSERT_TRUE(WaitUntil([&] {
    return job.GetProgress().TotalReceived.load() > 40000 && proxy_.Requests().size() >= 4;
  }));
  ASSERT_TRUE(job.Pause());
  const CHttpDownloader* d = job.GetDownloader();
  std::vector<uint32_t> resumeAt = ExpectStoppedWithTheirParts(*d);
  size_t before = proxy_.Requests().size();
  fast->store(1);
  ASSERT_TRUE(job.Continue());
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("p.bin")));
  EXPECT_EQ(resumeAt, RangeStartsSince(proxy_, before));
  EXPECT_FALSE(job.Continue());
}

// A pause that comes while broken segments wait for their restart holds: the job does not
// start the workers again behind the user's back. (The job resumes the workers before it shows
// the item as downloading again, so at that moment they must still be stopped.)
TEST_F(Job, PauseDuringARestartIsNotUndoneByTheRestart) {
  std::string content = MakeContent(2000000, 31);
  Serve("q.bin", content);
  // Segment 2 breaks again on every restart while `cutting` is set, so the item keeps coming
  // back to its restart pause and the pause below is sure to meet one.
  auto cutting = std::make_shared<std::atomic<int>>(1);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    if (r.hasRange && r.rangeStart >= 1000000 && r.rangeStart < 1500000 && cutting->load()) {
      plan.fault = FaultProxy::Fault::CutAfter;
      plan.byteCount = 1000;
    }
    return plan;
  }));
  CDownloadJob& job = StartJob(proxy_.Port(), {{"q.bin"}});
  ASSERT_TRUE(WaitUntil([&] { return job.GetItem(0).State.load() == ItemFailed; }));
  ASSERT_TRUE(job.Pause());
  ASSERT_TRUE(WaitUntil([&] { return job.GetItem(0).State.load() == ItemDownloading; }));
  const CHttpDownloader* d = job.GetDownloader();
  for (int i = 0; i < 4; ++i) {
    int32_t state = d->GetSegment(i).State;
    EXPECT_TRUE(state == SegmentStopped || state == SegmentComplete) << i << ": " << state;
  }
  EXPECT_FALSE(d->IsComplete());
  cutting->store(0);
  ASSERT_TRUE(job.Continue());
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("q.bin")));
}

// Continue without a pause must not give a running segment a second worker (two writers would
// tear its part): no request beyond the four of one start.
TEST_F(Job, ContinueWhileRunningStartsNoSecondWorker) {
  std::string content = MakeContent(2000000, 32);
  Serve("w.bin", content);
  auto fast = std::make_shared<std::atomic<int>>(0);
  StartSlowProxy(fast);
  CDownloadJob& job = StartJob(proxy_.Port(), {{"w.bin"}});
  ASSERT_TRUE(WaitUntil([&] { return job.GetProgress().TotalReceived.load() > 20000; }));
  EXPECT_TRUE(job.Continue());
  fast->store(1);
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("w.bin")));
  EXPECT_EQ(4u, proxy_.Requests().size());
}

// A name that cannot be written makes the path gain "_tmp": a folder given as the local path
// (the merge goes to the longer name), or a read-only file of the same name in the temporary
// folder (the job picks the longer name at the start). What took the name is left as it was.
TEST_F(Job, NameThatCannotBeWrittenFallsBackToTmp) {
  struct Case {
    const char* name;       // served, and the name taken
    const char* localPath;  // given to the job, in the folder; empty: the job picks one
    const char* taken;      // what takes the first name: a folder, or a read-only file "old"
    bool folder;
    const char* expected;   // where the file lands
  };
  const Case cases[] = {
      {"m.bin", "target", "target", true, "target_tmp"},
      {"r.bin", "", "r.bin", false, "r.bin_tmp"},
  };
  uint32_t seed = 33;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string content = MakeContent(30000, seed++);
    Serve(c.name, content);
    if (c.folder) {
      ASSERT_TRUE(std::filesystem::create_directory(InFolder(c.taken)));
    } else {
      ASSERT_TRUE(WriteWholeFile(InFolder(c.taken), "old"));
      ASSERT_TRUE(sys::SetReadOnly(InFolder(c.taken)));
    }
    std::string localPath = *c.localPath ? InFolder(c.localPath) : std::string();
    CDownloadJob& job = StartJob(server_.Port(), {{c.name, "", 0, "", localPath}});
    ASSERT_TRUE(WaitFinished(job));
    EXPECT_EQ(InFolder(c.expected), job.GetItem(0).LocalPath);
    EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder(c.expected)));
    if (c.folder) EXPECT_TRUE(sys::IsFolder(InFolder(c.taken)));
    else EXPECT_EQ("old", ReadWholeFile(InFolder(c.taken)));
  }
}

// Stop mid-download deletes the parts; the item is pending again and a new start fetches it.
TEST_F(Job, StopDuringADownloadDeletesThePartsAndAStartFetchesItAgain) {
  std::string content = MakeContent(3000000, 23);
  Serve("s.bin", content);
  auto fast = std::make_shared<std::atomic<int>>(0);
  StartSlowProxy(fast);
  CDownloadJob& job = StartJob(proxy_.Port(), {{"s.bin"}});
  ASSERT_TRUE(WaitUntil([&] { return job.GetProgress().TotalReceived.load() > 20000; }));
  EXPECT_TRUE(job.Stop());
  EXPECT_TRUE(FilesIn(Folder()).empty());
  EXPECT_EQ(ItemPending, job.GetItem(0).State.load());
  EXPECT_FALSE(job.IsFinished());

  fast->store(1);
  ASSERT_TRUE(job.Start());
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("s.bin")));
}

// A connection cut in the middle of a range: the job stops and resumes the workers, and the
// broken segment continues from its part.
TEST_F(Job, BrokenSegmentIsRestartedFromItsPart) {
  std::string content = MakeContent(2000000, 25);
  Serve("k.bin", content);
  uint32_t begin2, end2;
  SegmentRange(2000000, 4, 2, &begin2, &end2);
  auto cut = std::make_shared<std::atomic<int>>(0);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    if (r.hasRange && r.rangeStart == begin2 && cut->fetch_add(1) == 0) {
      plan.fault = FaultProxy::Fault::CutAfter;
      plan.byteCount = 77777;
    }
    return plan;
  }));
  CDownloadJob& job = StartJob(proxy_.Port(), {{"k.bin", DigestOf(content)}});
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("k.bin")));
  EXPECT_TRUE(ProxyWasAskedFrom(begin2 + 77777));
  ExpectStarts(1, 1);  // one start, one resume
  ExpectNoPartFiles();
}

// A download that completes is merged at once: its worker tells the job, which does not sleep
// out its 200 ms poll. Every reply is held back 250 ms, so the segment completes in the middle
// of a poll (a job waiting it out would merge about 150 ms after the last byte); the merge
// must begin within a small part of one. The best of three rounds counts, for a busy machine.
TEST_F(Job, CompleteDownloadIsMergedWithoutWaitingOutThePoll) {
  const uint32_t kSize = 100000;
  Serve("m.bin", MakeContent(kSize, 31));
  ASSERT_TRUE(proxy_.Start(server_.Port(), [](const FaultProxy::Request&) {
    sys::SleepMs(250);
    return FaultProxy::Plan();
  }));
  using Clock = std::chrono::steady_clock;
  Clock::duration best = std::chrono::hours(1);
  for (int round = 0; round < 3; ++round) {
    sys::RemoveFile(InFolder("m.bin"));
    CDownloadJob& job = StartJob(proxy_.Port(), {{"m.bin"}}, 1);
    Clock::time_point lastByte, mergeBegun, limit = Clock::now() + std::chrono::seconds(60);
    bool received = false, merging = false;
    while (!merging && Clock::now() < limit) {
      const CHttpDownloader* d = job.GetDownloader();
      if (!received && d && d->GetTotalSize() == kSize && d->ReceivedBytes() == kSize) {
        received = true;
        lastByte = Clock::now();
      }
      // The merge creates the destination first.
      if (received && sys::PathExists(InFolder("m.bin"))) {
        merging = true;
        mergeBegun = Clock::now();
      }
      sys::SleepMs(1);
    }
    ASSERT_TRUE(merging) << "round " << round;
    ASSERT_TRUE(WaitFinished(job));
    best = std::min(best, mergeBegun - lastByte);
  }
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(best).count(), 60);
}

// The file changes on the server between two segments: the merged file fails its check, is
// thrown away with its parts, and the item starts over and ends identical.
TEST_F(Job, FileChangedBetweenSegmentsIsCaughtByTheCheckAndFetchedAgain) {
  std::string content = MakeContent(2000000, 26);
  Serve("v.bin", content);
  Serve("v-changed.bin", MakeContent(2000000, 27));
  auto changed = std::make_shared<std::atomic<int>>(0);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    if (r.hasRange && r.rangeStart == 1000000 && changed->fetch_add(1) == 0)
      plan.path = "/download/v-changed.bin";
    return plan;
  }));
  CDownloadJob& job = StartJob(proxy_.Port(), {{"v.bin", DigestOf(content)}});
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("v.bin")));
  EXPECT_EQ(2u, LengthRequests());  // started twice
  ExpectNoPartFiles();
}

// The file on the server shrinks after its length was asked (here the length request is shown
// a longer version): the last ranges lie past its end and are refused with 416. Resuming them
// could never complete, so the item starts over and ends with the served file. The refusal is
// forgotten once it has started over: a later cut resumes from its part like any other.
TEST_F(Job, FileThatShrankAfterItsLengthWasAskedStartsOver) {
  std::string content = MakeContent(1500000, 36);
  Serve("y.bin", content);
  Serve("y-longer.bin", MakeContent(2000000, 37));
  uint32_t begin2, end2;
  SegmentRange(1500000, 4, 2, &begin2, &end2);
  auto cut = std::make_shared<std::atomic<int>>(0);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    if (r.index == 0) plan.path = "/download/y-longer.bin";
    if (r.hasRange && r.rangeStart == begin2 && cut->fetch_add(1) == 0) {
      plan.fault = FaultProxy::Fault::CutAfter;
      plan.byteCount = 10000;
    }
    return plan;
  }));
  CDownloadJob& job = StartJob(proxy_.Port(), {{"y.bin", DigestOf(content)}});
  ASSERT_TRUE(WaitFinished(job, 60000));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("y.bin")));
  EXPECT_EQ(1500000u, job.GetItem(0).Size.load());
  ExpectStarts(2, 1);  // two starts (none after the cut), one resume
  EXPECT_TRUE(ProxyWasAskedFrom(begin2 + 10000));
}

// A file that never matches its pinned digest (the server holds another version) is fetched
// three times, never run, and the job ends failed with the mismatch as its reason.
TEST_F(Job, FileThatFailsItsCheckThreeTimesEndsTheJob) {
  std::string program = RecorderProgram();
  Serve("A.exe", program);
  ASSERT_TRUE(proxy_.Start(server_.Port()));
  CDownloadJob& job = StartJob(proxy_.Port(), {{"A.exe", DigestOf(program + "x"), 1}});
  ASSERT_TRUE(WaitUntil([&] { return job.IsFailed(); }));
  EXPECT_EQ(FailurePackageMismatch, job.GetFailure());
  EXPECT_EQ(0, job.GetFailedItemIndex());
  EXPECT_FALSE(job.IsFinished());
  EXPECT_EQ(3u, LengthRequests());  // three starts, each segment 0 on its length request
  EXPECT_TRUE(RunLog().empty());
  EXPECT_FALSE(sys::PathExists(InFolder("A.exe")));
  EXPECT_EQ(ItemPending, job.GetItem(0).State.load());
}

// A start that fails (here the length request is refused) is tried again after a pause until
// it works; a stop during those pauses ends the job at once.
TEST_F(Job, FailedStartIsRetriedUntilTheServerAnswers) {
  std::string content = MakeContent(10000, 28);
  Serve("t.bin", content);
  auto refusals = std::make_shared<std::atomic<int>>(2);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request&) {
    FaultProxy::Plan plan;
    if (refusals->fetch_sub(1) > 0) plan.fault = FaultProxy::Fault::NotFound;
    return plan;
  }));
  CDownloadJob& job = StartJob(proxy_.Port(), {{"t.bin"}});
  // While it waits, the status tells that the server answered, and with what.
  const JobProgress& progress = job.GetProgress();
  EXPECT_TRUE(WaitUntil([&] {
    return progress.Condition.load() == ConditionServerAnswered &&
           progress.ServerStatus.load() == 404;
  }));
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(ConditionNormal, progress.Condition.load());
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("t.bin")));
  EXPECT_EQ(2 + 1 + 3, int(proxy_.Requests().size()));  // segment 0 on the length request

  refusals->store(1000000);
  size_t before = proxy_.Requests().size();
  CDownloadJob& refused = StartJob(proxy_.Port(), {{"t.bin"}});
  ASSERT_TRUE(WaitUntil([&] { return proxy_.Requests().size() >= before + 2; }));
  EXPECT_TRUE(refused.Stop());
  EXPECT_EQ(ItemPending, refused.GetItem(0).State.load());
  EXPECT_FALSE(refused.IsFailed());  // a refusal is tried for as long as the job runs

  // Nobody listens: that is no connection, not an answer.
  int port = proxy_.Port();
  proxy_.Stop();
  CDownloadJob& unreachable = StartJob(port, {{"t.bin"}});
  EXPECT_TRUE(WaitUntil([&] {
    return unreachable.GetProgress().Condition.load() == ConditionNoConnection;
  }));
  EXPECT_EQ(0, unreachable.GetProgress().ServerStatus.load());
}

// A port written in the package URL is the one asked, whatever port the job would use for a
// URL without one; every request names it in its URL.
TEST_F(Job, PortWrittenInTheUrlIsTheOneAsked) {
  std::string content = MakeContent(40000, 53);
  Serve("port.bin", content);
  std::string url = "http://127.0.0.1:" + std::to_string(server_.Port()) + "/download/port.bin";
  CDownloadJob job(4);
  job.SetServerPort(1);  // nothing listens there
  ASSERT_TRUE(job.AddItem(url, "", 0, 0, "", ""));
  ASSERT_TRUE(job.Start());
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("port.bin")));
  std::vector<NginxServer::Request> log = server_.WaitForRequests(4);
  ASSERT_EQ(4u, log.size());
  for (const NginxServer::Request& r : log) EXPECT_EQ("GET " + url + " HTTP/1.1", r.line);
}

TEST_F(Job, NotificationUrlIsRequestedOnceTheFileIsComplete) {
#ifdef _WIN32
  ASSERT_TRUE(sys::LoadWinInet().Complete());  // as the application does at start-up
#endif
  Serve("n.bin", MakeContent(3000, 29));
  Serve("done.txt", "ok");
  std::string notify = "http://127.0.0.1:" + std::to_string(server_.Port()) + "/download/done.txt";
  CDownloadJob& job = StartJob(server_.Port(), {{"n.bin", "", 0, "", "", 0, notify}});
  ASSERT_TRUE(WaitFinished(job));
  bool notified = false;
  for (const NginxServer::Request& r : server_.WaitForRequests(5))
    notified = notified || r.line.find("/download/done.txt") != std::string::npos;
  EXPECT_TRUE(notified);
}

// Failures that bring no new byte wait 1 s, then twice as long each time (±20%); bytes flowing
// start the waits over. Measured at the proxy, one connection: a refused length request, a
// length request whose connection closes after its header (so the segment asks on its own at
// once), two connections cut before their first byte, one cut after 50000 bytes, then the rest.
TEST_F(Job, RetriesWaitLongerEachTimeAndStartOverOnceBytesFlow) {
  std::string content = MakeContent(200000, 38);
  Serve("b.bin", content);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    if (r.index == 0) {
      plan.fault = FaultProxy::Fault::Status;
      plan.status = 503;
    } else if (r.index >= 1 && r.index <= 3) {
      plan.fault = FaultProxy::Fault::CutAfter;
    } else if (r.index == 4) {
      plan.fault = FaultProxy::Fault::CutAfter;
      plan.byteCount = 50000;
    }
    return plan;
  }));
  CDownloadJob& job = StartJob(proxy_.Port(), {{"b.bin", DigestOf(content)}}, 1);
  ASSERT_TRUE(WaitUntil([&] { return job.GetProgress().Condition.load() == ConditionNoConnection; }));
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("b.bin")));
  std::vector<FaultProxy::Request> requests = proxy_.Requests();
  ASSERT_EQ(6u, requests.size());
  // The wait before each request, from the one before: 0 means at once (the segment asks
  // as soon as the length request's connection has ended without a body). A busy machine only lengthens a wait (by over 3 s seen under Wine on
  // two loaded cores), so each is checked against its step's shortest, and the last, started
  // over once bytes flowed, against the shortest of the 8 s step that would have followed.
  // The steps' longest are RetryBackoff's own tests.
  const unsigned waits[] = {1000, 0, 2000, 4000, 1000};
  for (int i = 0; i < 5; ++i) {
    unsigned took = requests[i + 1].tick - requests[i].tick;
    EXPECT_GE(took, waits[i] * 8 / 10) << "before request " << i + 1;
  }
  EXPECT_LT(requests[5].tick - requests[4].tick, 8000u * 8 / 10) << "the waits did not start over";
}

// An overloaded server's Retry-After is waited out before the next try of the file: 3 s given
// as seconds with a 503, then 4 s given as a date (against the reply's own Date) with a 429.
// The back-off alone would have waited about 1 s and 2 s.
TEST_F(Job, RetryAfterOfAnOverloadedServerIsWaitedOut) {
  std::string content = MakeContent(20000, 41);
  Serve("r.bin", content);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    if (r.index == 0) {
      plan.fault = FaultProxy::Fault::Status;
      plan.status = 503;
      plan.headerLines = "Retry-After: 3\r\n";
    } else if (r.index == 1) {
      plan.fault = FaultProxy::Fault::Status;
      plan.status = 429;
      plan.headerLines = "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
                         "Retry-After: Sun, 06 Nov 1994 08:49:41 GMT\r\n";
    }
    return plan;
  }));
  CDownloadJob& job = StartJob(proxy_.Port(), {{"r.bin", DigestOf(content)}}, 1);
  EXPECT_TRUE(WaitUntil([&] {
    return job.GetProgress().Condition.load() == ConditionServerAnswered &&
           job.GetProgress().ServerStatus.load() == 503;
  }));
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("r.bin")));
  std::vector<FaultProxy::Request> requests = proxy_.Requests();
  ASSERT_GE(requests.size(), 3u);
  EXPECT_GE(requests[1].tick - requests[0].tick, 3000u);
  EXPECT_GE(requests[2].tick - requests[1].tick, 4000u);
}

// A length of 2^31 - 1 (what a server writes for a length it does not know) is refused like
// an error status, with its own condition: no segment is cut for it, so no range is asked
// for and none is refused with 416. Once the server gives a true length, the file comes.
TEST_F(Job, LengthTheEngineCannotTakeIsRefusedWithoutAskingForRanges) {
  std::string content = MakeContent(30000, 42);
  Serve("l.bin", content);
  auto lying = std::make_shared<std::atomic<int>>(1);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [lying](const FaultProxy::Request&) {
    FaultProxy::Plan plan;
    if (lying->load()) {
      plan.fault = FaultProxy::Fault::LengthOverride;
      plan.contentLength = 2147483647;
    }
    return plan;
  }));
  CDownloadJob& job = StartJob(proxy_.Port(), {{"l.bin", DigestOf(content)}});
  const JobProgress& progress = job.GetProgress();
  EXPECT_TRUE(WaitUntil([&] {
    return progress.Condition.load() == ConditionLengthUnusable && proxy_.Requests().size() >= 2;
  }));
  EXPECT_EQ(200, progress.ServerStatus.load());
  EXPECT_FALSE(job.IsFailed());
  for (const FaultProxy::Request& r : proxy_.Requests()) EXPECT_FALSE(r.hasRange);
  EXPECT_EQ(0, job.GetDownloader()->GetSegmentCount());

  lying->store(0);
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("l.bin")));
}

// Each refusal of the length request is named for what it is, so the window can say so: a 200
// without a length the body could be cut by (chunked, or ended by the close) is no usable
// length, an HTTP/1.0 success is the old protocol, and only the status of a server error is
// shown as one. None of them cuts a segment, and the job goes on trying.
TEST_F(Job, EachRefusedLengthReplyGivesItsOwnCondition) {
  Serve("c.bin", MakeContent(5000, 52));
  auto reply = [](const char* text) {
    FaultProxy::Plan plan;
    plan.fault = FaultProxy::Fault::Reply;
    plan.reply = text;
    return plan;
  };
  FaultProxy::Plan http10;
  http10.fault = FaultProxy::Fault::Http10;
  FaultProxy::Plan unavailable;
  unavailable.fault = FaultProxy::Fault::Status;
  unavailable.status = 503;
  struct Case {
    const char* what;
    FaultProxy::Plan plan;
    JobCondition condition;
    int32_t status;
  };
  const Case cases[] = {
      {"chunked", reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"),
       ConditionLengthUnusable, 200},
      {"chunked, with a length beside it",
       reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 5000\r\n\r\n"
             "5\r\nhello\r\n0\r\n\r\n"),
       ConditionLengthUnusable, 200},
      {"ended by the close", reply("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello"),
       ConditionLengthUnusable, 200},
      {"HTTP/1.0", http10, ConditionOldProtocol, 200},
      {"a redirect without a Location", reply("HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n"),
       ConditionServerAnswered, 302},
      {"a redirect to another scheme",
       reply("HTTP/1.1 301 Moved\r\nLocation: ftp://127.0.0.1/c.bin\r\n\r\n"),
       ConditionServerAnswered, 301},
      {"a server error", unavailable, ConditionServerAnswered, 503},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultProxy::Plan plan = c.plan;
    ASSERT_TRUE(proxy_.Start(server_.Port(), [plan](const FaultProxy::Request&) { return plan; }));
    CDownloadJob& job = StartJob(proxy_.Port(), {{"c.bin"}});
    const JobProgress& progress = job.GetProgress();
    EXPECT_TRUE(WaitUntil([&] {
      return progress.Condition.load() == c.condition && progress.ServerStatus.load() == c.status;
    })) << progress.Condition.load() << " " << progress.ServerStatus.load();
    EXPECT_TRUE(job.Stop());
    EXPECT_FALSE(job.IsFailed());
    EXPECT_EQ(0, job.GetDownloader()->GetSegmentCount());
    for (const FaultProxy::Request& r : proxy_.Requests()) EXPECT_FALSE(r.hasRange);
    proxy_.Stop();
  }
}

#ifndef _WIN32
// Run by tests/support/with-small-folder, which gives a folder on a file system of 1 MiB in
// SMALL_TMPDIR. A file the server says is longer than that ends the job failed for the disk
// after its one length request: nothing is fetched, no part is made.
TEST_F(Job, LengthAboveTheFreeSpaceIsADiskFaultAtOnce) {
  const char* small = std::getenv("SMALL_TMPDIR");
  if (!small) GTEST_SKIP() << "needs the small folder of tests/support/with-small-folder";
  setenv("TMPDIR", small, 1);
  Serve("d.bin", MakeContent(20000, 43));
  ASSERT_TRUE(proxy_.Start(server_.Port(), [](const FaultProxy::Request&) {
    FaultProxy::Plan plan;
    plan.fault = FaultProxy::Fault::LengthOverride;
    plan.contentLength = 2 * 1024 * 1024;
    return plan;
  }));
  CDownloadJob& job = StartJob(proxy_.Port(), {{"d.bin"}});
  ASSERT_TRUE(WaitUntil([&] { return job.IsFailed(); }, 10000));
  EXPECT_EQ(FailureDisk, job.GetFailure());
  EXPECT_EQ(1u, proxy_.Requests().size());
  EXPECT_TRUE(FilesIn(small).empty());
}
#endif

// A server (or a cache between) that ignores ranges: the ranged segments fail with nothing
// written, and the item falls back to one connection for the whole file, which completes.
TEST_F(Job, ServerThatIgnoresRangesGivesTheFileThroughOneConnection) {
  std::string content = MakeContent(2000000, 39);
  Serve("i.bin", content);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    if (r.hasRange) plan.fault = FaultProxy::Fault::IgnoreRange;
    return plan;
  }));
  CDownloadJob& job = StartJob(proxy_.Port(), {{"i.bin", DigestOf(content)}});
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("i.bin")));
  EXPECT_EQ(1, job.GetDownloader()->GetSegmentCount());
  ExpectNoPartFiles();
  // The one connection, accepted last (the first start's workers were stopped and joined
  // before it), asks for no range. Requests on different connections may be logged in another
  // order than they were sent, so the connection's number decides, not the log's order.
  std::vector<FaultProxy::Request> requests = proxy_.Requests();
  ASSERT_FALSE(requests.empty());
  auto last = std::max_element(requests.begin(), requests.end(),
                               [](const FaultProxy::Request& a, const FaultProxy::Request& b) {
                                 return a.connection < b.connection;
                               });
  EXPECT_FALSE(last->hasRange);
  EXPECT_EQ(content.size(), job.GetDownloader()->GetSegment(0).End);
  // Without a range: the two starts' length requests, the second one's connection carrying
  // the whole file.
  EXPECT_EQ(2u, LengthRequests());
}

// A destination that cannot be written under either name (its folder is gone) ends the job
// failed for the disk after a few tries, and no "_tmp" name grows.
TEST_F(Job, MergeIntoAnUnwritableDestinationEndsTheJob) {
  Serve("u.bin", MakeContent(30000, 40));
  std::string destination = InFolder("gone") + sys::PathSeparator() + "u.bin";
  CDownloadJob& job = StartJob(server_.Port(), {{"u.bin", "", 0, "", destination}});
  EXPECT_TRUE(WaitUntil([&] { return job.GetProgress().Condition.load() == ConditionDiskFault; }));
  ASSERT_TRUE(WaitUntil([&] { return job.IsFailed(); }));
  EXPECT_EQ(FailureDisk, job.GetFailure());
  EXPECT_EQ(destination, job.GetItem(0).LocalPath);
  for (const std::string& name : FilesIn(Folder()))
    EXPECT_EQ(std::string::npos, name.find("_tmp")) << name;
}

// A part file whose name a folder takes in the middle of the download cannot be written any
// more: that is a fault of the disk, which ends the job after a few tries. (Only segment 2 is
// slow, so that the others are complete when the folder comes.)
TEST_F(Job, PartWhoseNameAFolderTakesIsADiskFault) {
  Serve("f.bin", MakeContent(2000000, 42));
  uint32_t begin2, end2;
  SegmentRange(2000000, 4, 2, &begin2, &end2);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    if (r.hasRange && r.rangeStart == begin2) plan.throttleBytes = 2048;
    return plan;
  }));
  CDownloadJob& job = StartJob(proxy_.Port(), {{"f.bin"}});
  ASSERT_TRUE(WaitUntil([&] {
    const CHttpDownloader* d = job.GetDownloader();
    if (!d || d->GetSegmentCount() != 4 || d->GetSegment(2).Received < 20000) return false;
    for (int i : {0, 1, 3})
      if (d->GetSegment(i).State != SegmentComplete) return false;
    return true;
  }));
  ASSERT_TRUE(job.Pause());
  std::string part = job.GetDownloader()->GetSegment(2).PartPath;
  ASSERT_TRUE(sys::RemoveFile(part));
  ASSERT_TRUE(std::filesystem::create_directory(part));
  job.Continue();  // false when the segment has failed at once, as it may
  EXPECT_TRUE(WaitUntil([&] { return job.GetProgress().Condition.load() == ConditionDiskFault; }));
  ASSERT_TRUE(WaitUntil([&] { return job.IsFailed(); }))
      << "condition " << job.GetProgress().Condition.load() << ", segment 2 state "
      << job.GetDownloader()->GetSegment(2).State;
  EXPECT_EQ(FailureDisk, job.GetFailure());
  EXPECT_FALSE(sys::PathExists(InFolder("f.bin")));
}

// A pause pressed between two files (the first complete, the second not yet begun) holds: the
// second file's segments stop as soon as they begin, and continue completes it.
TEST_F(Job, PauseBetweenTwoFilesHoldsForTheNextFile) {
  std::string first = MakeContent(30000, 44), second = MakeContent(400000, 45);
  Serve("p1.bin", first);
  Serve("p2.bin", second);
  // p2's first length request is refused, so the job sits between the files (p1 complete, p2
  // not begun) for its one-second back-off: the pause lands there.
  auto lengthAsked = std::make_shared<std::atomic<int>>(0);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    if (r.target.find("/p2.bin") != std::string::npos && !lengthAsked->exchange(1)) {
      plan.fault = FaultProxy::Fault::Status;
      plan.status = 503;
    }
    return plan;
  }));
  CDownloadJob& job =
      StartJob(proxy_.Port(), {{"p1.bin", DigestOf(first)}, {"p2.bin", DigestOf(second)}});
  ASSERT_TRUE(WaitUntil([&] {
    for (const FaultProxy::Request& r : proxy_.Requests())
      if (r.target.find("/p2.bin") != std::string::npos) return true;
    return false;
  }));
  ASSERT_EQ(ItemDone, job.GetItem(0).State.load());
  EXPECT_TRUE(job.Pause());
  ASSERT_TRUE(WaitUntil([&] {
    const CHttpDownloader* d = job.GetDownloader();
    return d && d->GetSegmentCount() == 4 && job.GetItem(1).State.load() == ItemDownloading;
  }));
  sys::SleepMs(1000);
  const uint32_t held = job.GetProgress().TotalReceived.load();
  sys::SleepMs(1000);
  EXPECT_EQ(held, job.GetProgress().TotalReceived.load()) << "the second file went on while paused";
  EXPECT_FALSE(job.IsFinished());
  EXPECT_TRUE(job.Continue());
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(second), DigestOfFile(InFolder("p2.bin")));
}

// Stop while the server trickles the length request's header, and pause while it trickles a
// segment's body, a byte every 4 s: both return at once, not when the server lets them.
TEST_F(Job, StopAndPauseReturnAtOnceWhateverTheServerDoes) {
  std::string content = MakeContent(400000, 41);
  Serve("x.bin", content);
  auto trickleBody = std::make_shared<std::atomic<int>>(0);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    plan.trickleMs = 4000;
    if (!trickleBody->load()) plan.fault = FaultProxy::Fault::TrickleHeader;
    else if (r.hasRange) plan.fault = FaultProxy::Fault::TrickleBody;
    return plan;
  }));
  {
    CDownloadJob& job = StartJob(proxy_.Port(), {{"x.bin"}});
    ASSERT_TRUE(WaitUntil([&] { return proxy_.Requests().size() == 1; }));
    sys::SleepMs(500);  // the header is on its way
    uint32_t before = sys::TickCount();
    EXPECT_TRUE(job.Stop());
    EXPECT_LT(sys::TickCount() - before, 2000u);
  }
  trickleBody->store(1);
  CDownloadJob& job = StartJob(proxy_.Port(), {{"x.bin"}});
  ASSERT_TRUE(WaitUntil([&] { return job.GetItem(0).State.load() == ItemDownloading; }));
  ASSERT_TRUE(WaitUntil([&] { return proxy_.Requests().size() >= 5; }));
  sys::SleepMs(500);
  uint32_t before = sys::TickCount();
  EXPECT_TRUE(job.Pause());
  EXPECT_LT(sys::TickCount() - before, 2000u);
  before = sys::TickCount();
  EXPECT_TRUE(job.Stop());
  EXPECT_LT(sys::TickCount() - before, 2000u);
}

#ifndef _WIN32
// A disk that fills up (here a file-size limit) never gives a damaged file: the job says it
// meets a disk fault, waits under the back-off, and after a few tries ends failed for the
// disk. Once there is room, a second start completes.
TEST_F(Job, FullDiskEndsTheJobFailedAndAStartWithRoomCompletes) {
  signal(SIGXFSZ, SIG_IGN);
  std::string content = MakeContent(2000000, 30);
  Serve("z.bin", content);
  rlimit original;
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &original));
  rlimit tight = original;
  tight.rlim_cur = 100000;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &tight));
  CDownloadJob& job = StartJob(server_.Port(), {{"z.bin", DigestOf(content)}});
  EXPECT_TRUE(WaitUntil([&] {
    return job.GetProgress().Condition.load() == ConditionDiskFault;
  }));
  bool failed = WaitUntil([&] { return job.IsFailed(); });
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &original));
  ASSERT_TRUE(failed);
  EXPECT_EQ(FailureDisk, job.GetFailure());
  EXPECT_FALSE(sys::PathExists(InFolder("z.bin")));
  EXPECT_LE(job.GetProgress().TotalReceived.load(), 4u * 100000u);

  ASSERT_TRUE(job.Start());
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("z.bin")));
}
#endif

}  // namespace
