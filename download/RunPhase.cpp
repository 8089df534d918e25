#include "download/RunPhase.h"

#include <string>

#include "download/CommandLine.h"
#include "download/trust/PackageTrust.h"
#include "sys/Files.h"
#include "sys/Process.h"

namespace {

const unsigned kProgramPollMs = 100;
const uint32_t kSuccessRestartRequired = 3010;
const uint32_t kSuccessRestartInitiated = 1641;
const unsigned kStopPollMs = 10;

PackagePins PinsOf(const DownloadItem& item) { return {item.ExpectedSha256, item.PublisherKeys}; }

bool HeldFilePasses(const DownloadItem& item) {
  return PassesPins(PinsOf(item), item.CheckedFile, item.LocalPath);
}

// A held file can still be reached from outside: its folder renamed and another program put
// at its path, or the file changed in place by something that ignores the hold. So just
// before the start, the path must still name the held file and the file must pass its check
// again; the program then runs only once its image is confirmed to be that file. Gives
// FailureNone once it runs, FailureFileChanged for a file that is not the checked one.
JobFailure StartChecked(DownloadItem& item, const std::string& commandLine,
                        sys::Process& process) {
  bool held = item.CheckedFile.Held();  // not held: not pinned (tests only)
  if (held && !(item.CheckedFile.IsFileAt(item.LocalPath) && HeldFilePasses(item)))
    return FailureFileChanged;
  if (!sys::PrepareProgram(item.LocalPath)) return FailureProgramNotStarted;
  if (!held) return process.Start(commandLine) ? FailureNone : FailureProgramNotStarted;
  switch (process.StartHeld(commandLine, item.CheckedFile, item.LocalPath)) {
    case sys::Process::HeldStart::Started: return FailureNone;
    case sys::Process::HeldStart::NotTheHeldFile: return FailureFileChanged;
    default: return FailureProgramNotStarted;
  }
}

// True when the program was still running as the stop came.
bool WaitUnlessStopped(sys::Process& process, const StopFlag& stop) {
  bool running = true;
  while (running && !stop.load()) {
    sys::SleepUnless(kProgramPollMs, kStopPollMs, [&stop] { return stop.load() != 0; });
    running = process.Running();
  }
  process.Close();
  return running;
}

}  // namespace

bool ExitCodeMeansSuccess(uint32_t code) {
  return code == 0 || code == kSuccessRestartRequired || code == kSuccessRestartInitiated;
}

bool PassesCheck(DownloadItem& item) {
  if (!IsPinned(PinsOf(item)) || item.CheckedFile.Held()) return true;
  if (item.CheckedFile.Acquire(item.LocalPath) && HeldFilePasses(item)) return true;
  item.CheckedFile.Release();
  sys::RemoveFile(item.LocalPath);
  return false;
}

JobFailure RunProgram(DownloadItem& item, const StopFlag& stop) {
  std::string commandLine = BuildCommandLine(item.LocalPath, item.Arguments);
  item.State.store(ItemRunning);
  item.HasExitCode.store(0);
  sys::Process process;
  // The file passed its check after its download: one that fails now was changed here since.
  JobFailure failure =
      PassesCheck(item) ? StartChecked(item, commandLine, process) : FailureFileChanged;
  item.CheckedFile.Release();
  if (failure == FailureFileChanged) {
    // Refused like a file that failed its check: it is deleted, to be fetched again.
    sys::RemoveFile(item.LocalPath);
    item.State.store(ItemPending);
    return failure;
  }
  if (failure != FailureNone) {
    item.State.store(ItemFailed);
    return failure;
  }
  if (WaitUnlessStopped(process, stop)) {
    item.State.store(ItemFailed);
    return FailureNone;
  }
  item.ExitCode.store(process.ExitCode());
  item.HasExitCode.store(1);
  if (!ExitCodeMeansSuccess(process.ExitCode())) {
    item.State.store(ItemFailed);
    return FailureProgramExitCode;
  }
  item.State.store(ItemDone);
  return FailureNone;
}
