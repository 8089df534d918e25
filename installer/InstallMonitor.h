// The install monitor: a thread that rearranges the installer window for the installation,
// then watches the download job every cycle, turning its byte counts and the fault it reports
// into the bar and the status line (installer/core/ProgressTracker.h), and at the end starts
// the installed client and its companion from the install folder and ends the dialog with 0.
// When the job fails, or the client is not in the install folder afterwards, it starts nothing,
// says what failed (installer/core/FailureStatus.h) and leaves the start button to try again.
//
// It knows the window only as an InstallWindow, and the job as the dialog defined it.
#pragma once
#include <string>

#include "download/DownloadJob.h"
#include "installer/InstallWindow.h"

// The thread routine, started by the start button once per attempt with the install folder
// as it stood then (the client and its companion start from it). Ends after the completion or
// the failure, or at the first cycle that finds the window halted. Returns 0.
unsigned InstallMonitor(InstallWindow& window, const CDownloadJob& job,
                        const std::string& installFolder);
