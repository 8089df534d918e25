// The status line's text after an installation that did not succeed.
#include "installer/core/FailureStatus.h"

#include <gtest/gtest.h>

#include "installer/core/StatusTexts.h"

using namespace installer;

TEST(FailureStatus, EachFailureHasItsText) {
  struct Row { JobFailure failure; uint32_t exitCode; std::string text; };
  const Row rows[] = {
      {FailureProgramNotStarted, 0, kFailedNotStarted},
      {FailureProgramExitCode, 3, "安装程序返回错误3，请重试或手动下载"},
      // A crash's status: all 32 bits, unsigned, whatever the width of long.
      {FailureProgramExitCode, 0xC0000005u, "安装程序返回错误3221225477，请重试或手动下载"},
      {FailurePackageMismatch, 0, kFailedPackageMismatch},
      {FailurePackageMismatch, 7, kFailedPackageMismatch},
      {FailureDisk, 0, kFailedDisk},
      {FailureNone, 0, kFailedOther},
      {static_cast<JobFailure>(99), 0, kFailedOther},
  };
  for (const Row& r : rows)
    EXPECT_EQ(r.text, FailureStatus(r.failure, r.exitCode)) << r.failure << " " << r.exitCode;
}

TEST(FailureStatus, MissingClientNamesThePackageInstallersExitCode) {
  EXPECT_EQ("游戏未安装成功(返回0)，请重试或手动下载", ClientMissingStatus(0));
  EXPECT_EQ("游戏未安装成功(返回4294967295)，请重试或手动下载", ClientMissingStatus(0xFFFFFFFFu));
}
