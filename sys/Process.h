// Starting a program and asking whether it still runs.
#pragma once
#include <cstdint>
#include <string>

#include "sys/Files.h"

namespace sys {

class Process {
 public:
  Process() = default;
  ~Process() { Close(); }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // Starts a command line, e.g. "\"C:\\x y\\a.exe\" /S". Windows: CreateProcessW with a new
  // console, shown. Natively: /bin/sh -c with the same text. workFolder empty: inherit.
  bool Start(const std::string& commandLine, const std::string& workFolder = std::string());
  // Like Start, for a program whose file is held at programPath: the program runs only if it
  // is the held file. Windows: the process starts frozen at its first event under our
  // debugging, and goes on (no longer debugged) only if the file the system mapped as its image
  // is the held one, by volume and file index; otherwise it is ended before any of its code
  // ran. Natively the path must still name the held file when the program starts.
  enum class HeldStart { Started, NotStarted, NotTheHeldFile };
  HeldStart StartHeld(const std::string& commandLine, const FileHold& image,
                      const std::string& programPath);
  bool Running();        // still active (GetExitCodeProcess reports STILL_ACTIVE)
  // Once Running() has said false: the program's exit code (natively a signal that ended it
  // gives 128 plus its number, as the shell reports it).
  uint32_t ExitCode() const { return exitCode_; }
  void Close();          // forgets the process; it keeps running
  bool Started() const { return started_; }
 private:
  bool started_ = false;
  uint32_t exitCode_ = 0;
  long long handle_ = 0;  // HANDLE on Windows, pid natively
};

// Makes a downloaded file ready to be started as a program. Natively it must look like one (a
// "#!" script or an ELF image) and gains execute permission; on Windows there is nothing to
// do, CreateProcessW judges the file itself. False when the file cannot be a program.
bool PrepareProgram(const std::string& path);

}  // namespace sys
