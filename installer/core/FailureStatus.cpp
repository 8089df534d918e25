#include "installer/core/FailureStatus.h"

#include <cstdio>

#include "installer/core/StatusTexts.h"

namespace installer {

namespace {

// Codes below this are error numbers written in decimal; above it they are status values,
// which read as nonsense in decimal (3221225477 for an access violation).
const uint32_t kLargestDecimalCode = 0xFFFF;

std::string ExitCodeText(int failedItem, uint32_t code) {
  char text[160];
  const char* format = failedItem == kComponentItem ? kFailedComponentFormat : kFailedPackageFormat;
  std::snprintf(text, sizeof text, format, ErrorNumber(code).c_str());
  return text;
}

}  // namespace

std::string ErrorNumber(uint32_t code) {
  char text[16];
  if (code <= kLargestDecimalCode)
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(code));
  else
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
  return text;
}

std::string FailureStatus(JobFailure failure, int failedItem, uint32_t exitCode) {
  switch (failure) {
    case FailureProgramNotStarted: return kFailedNotStarted;
    case FailureProgramExitCode: return ExitCodeText(failedItem, exitCode);
    case FailurePackageMismatch: return kFailedPackageMismatch;
    case FailureDisk: return kFailedDisk;
    case FailureUntrusted: return kFailedUntrusted;
    case FailureCertificateDates: return kFailedCertificateDates;
    case FailureRedirectLoop: return kFailedRedirectLoop;
    case FailureFileChanged: return kFailedFileChanged;
    default: return kFailedOther;
  }
}

std::string ClientMissingStatus() { return kFailedClientMissing; }

}  // namespace installer
