// A file that passed its check and was changed on this computer before its program started
// (another file put at its path, or its bytes changed): no fault of the server's, so the job
// fetches it again and runs that, and the window says why it waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>

#include "sys/Files.h"
#include "tests/download/JobTestSupport.h"

namespace {

namespace fs = std::filesystem;

enum class Change { PlantedAtItsPath, BytesChanged };

// The length requests the server answered for /download/<name>: one for each fetch.
size_t FetchesOf(const NginxServer& server, const std::string& name) {
  size_t count = 0;
  for (const NginxServer::Request& r : server.Requests())
    count += r.range.empty() && r.line.find("/download/" + name + " ") != std::string::npos;
  return count;
}

// The program is checked and held while a later file still comes (the proxy holds it back);
// then the change, then the run phase.
TEST_F(Job, FileChangedBeforeItsStartIsFetchedAgainAndRuns) {
  struct Case {
    const char* name;
    Change change;
  };
  const Case cases[] = {
      {"another file put at its path", Change::PlantedAtItsPath},
#ifndef _WIN32  // on Windows the held file cannot be written
      {"its bytes changed", Change::BytesChanged},
#endif
  };
  std::string program = RecorderProgram();
  Serve("A.exe", program);
  Serve("later.bin", MakeContent(1000000, 61));
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = fs::path(Folder()) / ("round" + std::to_string(++round));
    const fs::path movedFolder = folder.string() + "-moved";
    ASSERT_TRUE(fs::create_directory(folder));
    const std::string path = (folder / "A.exe").string();
    auto fast = std::make_shared<std::atomic<int>>(0);
    ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
      FaultProxy::Plan plan;
      if (r.target.find("later.bin") != std::string::npos && !fast->load())
        plan.throttleBytes = 2048;
      return plan;
    }));
    size_t servedBefore = FetchesOf(server_, "A.exe");
    QuickClock clock;
    CDownloadJob& job = StartJob(
        proxy_.Port(), {{"A.exe", DigestOf(program), 1, "", path}, {"later.bin"}}, 4, &clock);
    ASSERT_TRUE(WaitUntil([&] { return job.GetItem(1).State.load() == ItemDownloading; }));
    ASSERT_EQ(ItemDone, job.GetItem(0).State.load());
    if (c.change == Change::PlantedAtItsPath) {
      // The folder renamed away with the held file in it, and a file put where it was: the
      // same bytes, yet not the file that was checked.
      fs::rename(folder, movedFolder);
      fs::create_directory(folder);
      ASSERT_TRUE(WriteWholeFile(path, program));
    } else {
      ASSERT_TRUE(WriteWholeFile(path, program + "\n# changed\n"));
    }
    fast->store(1);
    ASSERT_TRUE(WaitFinished(job));
    EXPECT_EQ(DigestOf(program), DigestOfFile(path));
    EXPECT_TRUE(EveryWaitShowed(clock, ConditionFileChanged, 1));
    EXPECT_EQ(2u, FetchesOf(server_, "A.exe") - servedBefore);  // fetched again
    // The program ran once, from the file fetched again; the one moved away never ran.
    const std::string log = ReadWholeFile((folder / "run-log.txt").string());
    EXPECT_EQ(2, std::count(log.begin(), log.end(), '\n')) << log;  // its start and its end
    EXPECT_FALSE(fs::exists(movedFolder / "run-log.txt"));
    proxy_.Stop();
  }
}

// A file that is changed again each time it has been fetched and checked ends the job after
// the third time in a row, with a failure that names this computer, and never runs. The
// change comes while the job asks for the file's notification URL, which is after the check
// and before the start: the server answering it makes the change before it replies.
TEST_F(Job, FileThatStaysChangedEndsTheJobWithItsOwnFailure) {
  std::string program = RecorderProgram();
  Serve("A.exe", program);
  Serve("done.txt", "ok");
  const fs::path folder = fs::path(Folder()) / "held";
  ASSERT_TRUE(fs::create_directory(folder));
  const std::string path = (folder / "A.exe").string();
  auto moves = std::make_shared<std::atomic<int>>(0);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
    if (r.target.find("done.txt") != std::string::npos) {
      fs::rename(folder, folder.string() + "-moved" + std::to_string(moves->fetch_add(1)));
      fs::create_directory(folder);
      WriteWholeFile(path, program);
    }
    return FaultProxy::Plan();
  }));
  std::string notify = "http://127.0.0.1:" + std::to_string(proxy_.Port()) + "/download/done.txt";
  QuickClock clock;
  CDownloadJob& job =
      StartJob(proxy_.Port(), {{"A.exe", DigestOf(program), 1, "", path, 0, notify}}, 4, &clock);
  ASSERT_TRUE(WaitUntil([&] { return job.IsFailed(); }));
  EXPECT_EQ(FailureFileChanged, job.GetFailure());
  EXPECT_EQ(0, job.GetFailedItemIndex());
  EXPECT_EQ(ConditionFileChanged, job.GetProgress().Condition.load());
  EXPECT_EQ(3u, FetchesOf(server_, "A.exe"));
  EXPECT_TRUE(EveryWaitShowed(clock, ConditionFileChanged, 2));
  for (int i = 0; i < moves->load(); ++i)
    EXPECT_FALSE(fs::exists(folder.string() + "-moved" + std::to_string(i) + "/run-log.txt"));
  EXPECT_FALSE(fs::exists(folder / "run-log.txt"));
}

}  // namespace
