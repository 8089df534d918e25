// The install monitor's arithmetic and choice of status text, cycle by cycle.
#include "installer/core/ProgressTracker.h"

#include <gtest/gtest.h>

#include <vector>

#include "installer/core/StatusTexts.h"

using namespace installer;

namespace {

const uint32_t kEstimateTotal = 633000u + 14382184u;  // 15,015,184: the two packages

// Feeds one downloading cycle with everything received, then running cycles, and returns the
// percent of each running cycle.
std::vector<int> RunningPercents(uint32_t total, int cycles) {
  ProgressTracker t(0);
  t.Cycle(total, total, ItemPhase::Downloading, 200);
  std::vector<int> percents;
  for (int i = 0; i < cycles; ++i)
    percents.push_back(t.Cycle(total, total, ItemPhase::Running, 1200 + 1000u * i).percent);
  return percents;
}

}  // namespace

TEST(ProgressTracker, DownloadShowsNinetyPercentOfReceived) {
  struct Row { uint32_t received, total; int percent; const char* status; };
  const Row rows[] = {
      {0, kEstimateTotal, 0, "正在安装：0%"},
      {kEstimateTotal / 2, kEstimateTotal, 44, "正在安装：44%"},  // 7,507,592 received
      {kEstimateTotal, kEstimateTotal, 89, "正在安装：89%"},      // 89.99999...
      {15000000u, 15000000u, 90, "正在安装：90%"},
      {0, 0, 0, "正在安装：0%"},  // total not known yet: 0, not a division by zero
      {5, 0, 0, "正在安装：0%"},
  };
  for (const Row& r : rows) {
    ProgressTracker t(0);
    CycleDecision d = t.Cycle(r.received, r.total, ItemPhase::Downloading, 100);
    SCOPED_TRACE(testing::Message() << r.received << " of " << r.total);
    EXPECT_EQ(CycleKind::Ordinary, d.kind);
    EXPECT_EQ(r.percent, d.percent);
    EXPECT_EQ(r.status, d.status);
    EXPECT_TRUE(d.setPercent);
    EXPECT_EQ(r.total, d.totalBytes);
    EXPECT_EQ(StartButton::Enable, d.startButton);
    EXPECT_EQ(0u, d.runningSleepMs);
    EXPECT_EQ(200u, d.pauseMs);
  }
}

TEST(ProgressTracker, RunningProgramsFillTheLastTenthOneStepPerCycle) {
  // For the estimate total, 99 is skipped: 99 % of it is 14,865,032.16 bytes, truncated.
  EXPECT_EQ((std::vector<int>{89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 100, 100, 100}),
            RunningPercents(kEstimateTotal, 13));
  EXPECT_EQ((std::vector<int>{90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 100}),
            RunningPercents(15000000u, 12));
}

TEST(ProgressTracker, RunningCycleTextsButtonAndSteps) {
  ProgressTracker t(0);
  t.Cycle(15000000u, 15000000u, ItemPhase::Downloading, 200);
  for (int step = 0; step < 10; ++step) {
    CycleDecision d = t.Cycle(15000000u, 15000000u, ItemPhase::Running, 1000 + 1000u * step);
    EXPECT_EQ(StartButton::Disable, d.startButton);
    EXPECT_EQ(800u, d.runningSleepMs);
    EXPECT_EQ(PercentStatus(90 + step), d.status);
    EXPECT_EQ(step + 1, t.InstallSteps());
  }
  // 100 reached: the configuring text, and the steps stop.
  for (int i = 0; i < 3; ++i) {
    CycleDecision d = t.Cycle(15000000u, 15000000u, ItemPhase::Running, 20000 + 1000u * i);
    EXPECT_EQ(100, d.percent);
    EXPECT_STREQ(kStatusConfiguring, d.status.c_str());
    EXPECT_TRUE(d.setPercent);
    EXPECT_EQ(15000000u, d.shownBytes);
    EXPECT_EQ(10, t.InstallSteps());
  }
}

TEST(ProgressTracker, ShownBytesDoNotWrapForLargeFiles) {
  struct Row { int32_t steps; uint32_t received; uint64_t shown; };
  const Row rows[] = {
      {0, 7507592u, 6756832u},
      {10, 42949672u, 42949672u},        // the largest a 32-bit product would get right
      {10, 42949673u, 42949673u},        // 32 bits would give 0 here
      {10, 2000000000u, 2000000000u},
      {10, 0x7FFFFFFFu, 0x7FFFFFFFu},
      {0, 0x7FFFFFFFu, 1932735282u},
  };
  for (const Row& r : rows) EXPECT_EQ(r.shown, ShownBytes(r.steps, r.received)) << r.received;

  // A 2 GB package still runs up to exactly 100 without jumping back.
  std::vector<int> p = RunningPercents(2000000000u, 12);
  EXPECT_EQ((std::vector<int>{90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 100}), p);
}

TEST(ProgressTracker, AboveHundredPercentTheStripIsLeftAlone) {
  ProgressTracker t(0);
  CycleDecision d = t.Cycle(3000, 1000, ItemPhase::Downloading, 10);  // 270 %
  EXPECT_EQ(270, d.percent);
  EXPECT_FALSE(d.setPercent);
  EXPECT_STREQ(kStatusConfiguring, d.status.c_str());
  EXPECT_EQ(1000, PercentOf(0xFFFFFFFFull * 90, 1));  // kept inside an int
}

TEST(ProgressTracker, StallAndRestartCases) {
  // Each row: the monitor starts at tick `start`, one earlier cycle saw `before` bytes at
  // tick `beforeTick`; then one cycle with `received` at `now`.
  struct Row {
    const char* name;
    uint32_t start, before, beforeTick, received, now;
    ItemPhase phase;
    CycleKind kind;
    const char* status;
    unsigned pauseMs;
  };
  const Row rows[] = {
      {"no bytes yet, 5000 ms", 1000, 0, 1000, 0, 6000, ItemPhase::None,
       CycleKind::Ordinary, "正在安装：0%", 200},
      {"no bytes yet, 5001 ms", 1000, 0, 1000, 0, 6001, ItemPhase::None,
       CycleKind::Stalled, kStatusNoNetwork, 500},
      {"bytes then standstill", 0, 5000, 100, 5000, 5101, ItemPhase::Downloading,
       CycleKind::Stalled, kStatusNoNetwork, 500},
      {"standstill across the tick wrap", 0xFFFFF000u, 0, 0xFFFFF000u, 0, 0x00000500u,
       ItemPhase::None, CycleKind::Stalled, kStatusNoNetwork, 500},
      {"fell back: started over", 0, 5000, 100, 4000, 200, ItemPhase::Downloading,
       CycleKind::Restarted, kStatusRestarted, 200},
      {"fell back and stalled: the restart text wins", 0, 5000, 100, 10, 99999,
       ItemPhase::Downloading, CycleKind::Restarted, kStatusRestarted, 200},
      {"growing again", 0, 5000, 100, 5001, 99999, ItemPhase::Downloading,
       CycleKind::Ordinary, "正在安装：0%", 200},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ProgressTracker t(r.start);
    if (r.before) t.Cycle(r.before, 1000000000u, ItemPhase::Downloading, r.beforeTick);
    CycleDecision d = t.Cycle(r.received, 1000000000u, r.phase, r.now);
    EXPECT_EQ(r.kind, d.kind);
    EXPECT_EQ(r.status, d.status);
    EXPECT_EQ(r.pauseMs, d.pauseMs);
    if (d.kind != CycleKind::Ordinary) {
      EXPECT_FALSE(d.setPercent);
      EXPECT_EQ(StartButton::Unchanged, d.startButton);
    }
  }
}

TEST(ProgressTracker, RestartTextStaysUntilTheOldHighestIsPassed) {
  ProgressTracker t(0);
  t.Cycle(8000, 10000, ItemPhase::Downloading, 100);
  const struct { uint32_t received; CycleKind kind; } steps[] = {
      {0, CycleKind::Restarted},    {3000, CycleKind::Restarted}, {7999, CycleKind::Restarted},
      {8000, CycleKind::Ordinary},  {8001, CycleKind::Ordinary},
  };
  uint32_t tick = 200;
  for (const auto& s : steps) {
    EXPECT_EQ(s.kind, t.Cycle(s.received, 10000, ItemPhase::Downloading, tick).kind)
        << s.received;
    tick += 200;
  }
  EXPECT_EQ(8001u, t.LastReceived());
}

TEST(ProgressTracker, NoStallWhileProgramsRun) {
  ProgressTracker t(0);
  t.Cycle(1000, 1000, ItemPhase::Downloading, 100);
  t.Cycle(1000, 1000, ItemPhase::Running, 200);  // first step taken
  CycleDecision d = t.Cycle(1000, 1000, ItemPhase::Running, 60000);
  EXPECT_EQ(CycleKind::Ordinary, d.kind);
  EXPECT_EQ(StartButton::Disable, d.startButton);
}

TEST(ProgressTracker, OtherItemStatesLeaveTheStartButton) {
  for (ItemPhase phase : {ItemPhase::None, ItemPhase::Other}) {
    ProgressTracker t(0);
    CycleDecision d = t.Cycle(10, 100, phase, 100);
    EXPECT_EQ(StartButton::Unchanged, d.startButton);
    EXPECT_EQ(0u, d.runningSleepMs);
    EXPECT_EQ(0, t.InstallSteps());
  }
}

TEST(ProgressTracker, FaultsTheJobWaitsOutAreNamed) {
  // Each row: one earlier ordinary cycle saw 5000 bytes at tick 100; then one cycle with
  // `received` at tick 1000 (before the 5-second rule could say anything) and the condition.
  struct Row {
    const char* name;
    uint32_t received;
    JobCondition condition;
    int32_t serverStatus;
    const char* status;
  };
  const Row rows[] = {
      {"server answered 404", 5000, ConditionServerAnswered, 404, "服务器返回错误404，正在重试..."},
      {"server answered 503", 5000, ConditionServerAnswered, 503, "服务器返回错误503，正在重试..."},
      // A reply refused for another reason than its status: no error shown as one.
      {"a 200 that was refused", 5000, ConditionServerAnswered, 200, kStatusReplyRefused},
      {"a 206 that was refused", 5000, ConditionServerAnswered, 206, kStatusReplyRefused},
      {"a 302 that was refused", 5000, ConditionServerAnswered, 302, kStatusReplyRefused},
      {"a refusal that stays", 5000, ConditionNotAvailable, 404, kStatusNotAvailable},
      {"disk full", 5000, ConditionDiskFault, 0, kStatusDiskWaiting},
      {"disk full after a fall: not the restart text", 10, ConditionDiskFault, 0,
       kStatusDiskWaiting},
      {"no length, or one too long: not an error number", 5000, ConditionLengthUnusable, 200,
       "服务器未给出可用的文件大小，正在重试..."},
      {"an HTTP/1.0 success: its own word, not an error number", 5000, ConditionOldProtocol, 200,
       "服务器的回应版本不受支持，正在重试..."},
      {"no connection", 5000, ConditionNoConnection, 0, kStatusNoNetwork},
      {"the proxy cannot be reached", 5000, ConditionProxyUnreachable, 0,
       "无法连接代理服务器，正在重试..."},
      {"the proxy wants a password: not the error number", 5000, ConditionProxyAuthRequired,
       407, "代理服务器要求身份验证，请检查代理设置..."},
      {"a server refused in its handshake: the trust text at once", 5000, ConditionUntrusted, 0,
       "无法验证安全连接，请检查网络后重试或联系客服"},
      {"a certificate refused for its dates: the clock text at once", 5000,
       ConditionCertificateDates, 0, "电脑的日期或时间可能不正确，请校正后重试"},
      {"replies that are not the file: the interception text", 5000, ConditionIntercepted, 200,
       "网络被拦截（可能需先登录网络），正在重试..."},
      {"a trickle: bytes arrive, yet no connection", 5007, ConditionNoConnection, 0,
       kStatusNoNetwork},
      {"a checked file changed before its start: not the restart text", 10,
       ConditionFileChanged, 0, "安装文件在启动前被修改，正在重新下载..."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ProgressTracker t(0);
    t.Cycle(5000, 1000000u, ItemPhase::Downloading, 100);
    CycleDecision d =
        t.Cycle(r.received, 1000000u, ItemPhase::Downloading, 1000, r.condition, r.serverStatus);
    EXPECT_EQ(CycleKind::Waiting, d.kind);
    EXPECT_EQ(r.status, d.status);
    EXPECT_EQ(500u, d.pauseMs);
    EXPECT_FALSE(d.setPercent);
    EXPECT_EQ(StartButton::Unchanged, d.startButton);
  }
}

TEST(ProgressTracker, AfterAWaitTheCountsCarryOn) {
  ProgressTracker t(0);
  t.Cycle(5000, 100000, ItemPhase::Downloading, 100);
  // Bytes trickle in while the job reports no connection, until tick 9000.
  t.Cycle(5003, 100000, ItemPhase::Downloading, 9000, ConditionNoConnection);
  CycleDecision d = t.Cycle(5003, 100000, ItemPhase::Downloading, 9200);
  EXPECT_EQ(CycleKind::Ordinary, d.kind) << "the stall clock restarted with the trickled bytes";
  EXPECT_EQ(PercentStatus(4), d.status);
  // A fall seen during a disk wait shows the restart text once the wait is over.
  t.Cycle(100, 100000, ItemPhase::Downloading, 9400, ConditionDiskFault);
  EXPECT_EQ(CycleKind::Restarted, t.Cycle(200, 100000, ItemPhase::Downloading, 9600).kind);
}
