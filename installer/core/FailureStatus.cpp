#include "installer/core/FailureStatus.h"

#include <cstdio>

#include "installer/core/StatusTexts.h"

namespace installer {

namespace {

std::string WithCode(const char* format, uint32_t code) {
  char text[128];
  std::snprintf(text, sizeof text, format, static_cast<unsigned long>(code));
  return text;
}

}  // namespace

std::string FailureStatus(JobFailure failure, uint32_t exitCode) {
  switch (failure) {
    case FailureProgramNotStarted: return kFailedNotStarted;
    case FailureProgramExitCode: return WithCode(kFailedExitCodeFormat, exitCode);
    case FailurePackageMismatch: return kFailedPackageMismatch;
    case FailureDisk: return kFailedDisk;
    default: return kFailedOther;
  }
}

std::string ClientMissingStatus(uint32_t packageExitCode) {
  return WithCode(kFailedClientMissingFormat, packageExitCode);
}

}  // namespace installer
