// What the status line says when an installation ends without success: the job ended failed,
// or it finished but the client is not in the install folder. Each text says what failed and
// what the user can do.
#pragma once
#include <cstdint>
#include <string>

#include "download/JobOutcome.h"

namespace installer {

// The job's items, in the order the dialog adds them.
const int kComponentItem = 0;  // the runtime component
const int kPackageItem = 1;    // the game-hall package

// The text for a failed job. failedItem is the item whose fault ended it and exitCode that
// item's exit code; only FailureProgramExitCode uses them.
std::string FailureStatus(JobFailure failure, int failedItem, uint32_t exitCode);

// An exit code as the system's error number is usually written: decimal for the small codes
// installers return, 0x and eight hex digits for status values such as a crash's 0xC0000005.
std::string ErrorNumber(uint32_t code);

// The text for a finished job whose client file is missing from the install folder.
std::string ClientMissingStatus();

}  // namespace installer
