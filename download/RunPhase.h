// The run phase of one downloaded item: its check, the hold on its file, the file's identity
// just before the start, the start itself, the wait, and the exit code. The download job calls
// it for each item to be run, in list order, on its job thread.
#pragma once
#include <cstdint>

#include "download/route/ConnectionStop.h"
#include "download/DownloadItem.h"
#include "download/JobOutcome.h"

// A pinned file must pass its check (PackageTrust.h). From the check on, the file is held
// against writing until its program has started. A file that fails is deleted.
bool PassesCheck(DownloadItem& item);

// An installer's exit code that means it installed: 0, and the two codes by which Windows
// installers report success with a restart needed (3010) or already begun (1641).
bool ExitCodeMeansSuccess(uint32_t code);

// Starts the item's program and waits for it, leaving the item ItemDone once it has ended
// with a code of success. A stop ends only the waiting (the job never ends the program): the
// item is then ItemFailed and the result FailureNone. Otherwise the result says what went
// wrong: the file is no longer the checked one, FailureFileChanged (it is deleted and the item
// pending again, to be fetched anew), the program could not be started, or it ended with any
// other exit code (kept on the item).
JobFailure RunProgram(DownloadItem& item, const StopFlag& stop);
