// What the status line says when an installation ends without success: the job ended failed,
// or it finished but the client is not in the install folder. Each text says what failed and
// what the user can do.
#pragma once
#include <cstdint>
#include <string>

#include "download/JobOutcome.h"

namespace installer {

// The text for a failed job. exitCode is the failed item's exit code; only
// FailureProgramExitCode uses it.
std::string FailureStatus(JobFailure failure, uint32_t exitCode);

// The text for a finished job whose client file is missing; packageExitCode is what the
// package installer returned.
std::string ClientMissingStatus(uint32_t packageExitCode);

}  // namespace installer
