// A job's run against a real nginx: its set-up, items fetched one after the other, the merge,
// names that cannot be written, the notification, and the run phase with real processes that
// record how they ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>

#include "download/DownloadJob.h"
#include "sys/Files.h"
#include "tests/download/JobTestSupport.h"

#ifdef _WIN32
#include "sys/WinInetWin32.h"
#endif

namespace {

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
  size_t requests = server_.WaitForRequests(8).size();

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

}  // namespace
