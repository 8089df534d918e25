// The status line's text after an installation that did not succeed.
#include "installer/core/FailureStatus.h"

#include <gtest/gtest.h>

#include "installer/core/StatusTexts.h"

using namespace installer;

TEST(FailureStatus, EachFailureHasItsText) {
  struct Row { JobFailure failure; int item; uint32_t exitCode; std::string text; };
  const Row rows[] = {
      {FailureProgramNotStarted, kComponentItem, 0, kFailedNotStarted},
      // The installer that failed is named, its code written as the system's error number.
      {FailureProgramExitCode, kComponentItem, 1, "运行组件安装失败(错误1)，请手动下载"},
      {FailureProgramExitCode, kPackageItem, 2, "游戏大厅安装失败(错误2)，请手动下载"},
      {FailureProgramExitCode, kPackageItem, 0xFFFF, "游戏大厅安装失败(错误65535)，请手动下载"},
      {FailureProgramExitCode, kComponentItem, 0x10000, "运行组件安装失败(错误0x00010000)，请手动下载"},
      // A crash's status: all 32 bits in hex, not ten decimal digits.
      {FailureProgramExitCode, kPackageItem, 0xC0000005u, "游戏大厅安装失败(错误0xC0000005)，请手动下载"},
      {FailureProgramExitCode, kComponentItem, 0xFFFFFFFFu, "运行组件安装失败(错误0xFFFFFFFF)，请手动下载"},
      {FailurePackageMismatch, kPackageItem, 7, kFailedPackageMismatch},
      {FailureDisk, kComponentItem, 0, kFailedDisk},
      {FailureUntrusted, kPackageItem, 0, "无法验证安全连接，请检查网络后重试或联系客服"},
      {FailureCertificateDates, kPackageItem, 0, "电脑的日期或时间可能不正确，请校正后重试"},
      {FailureRedirectLoop, kPackageItem, 0, "服务器的跳转过多，请稍后重试或联系客服"},
      // The server's file was right: the text names this computer, not the server.
      {FailureFileChanged, kPackageItem, 0, "安装文件在本电脑上被修改，请重试或手动下载"},
      {FailureNone, -1, 0, kFailedOther},
      {static_cast<JobFailure>(99), -1, 0, kFailedOther},
  };
  for (const Row& r : rows)
    EXPECT_EQ(r.text, FailureStatus(r.failure, r.item, r.exitCode)) << r.failure << " " << r.exitCode;
}

TEST(FailureStatus, MissingClientShowsNoCodeAndPointsToTheManualDownload) {
  EXPECT_EQ("安装目录中未找到游戏，请重试或手动下载", ClientMissingStatus());
}
