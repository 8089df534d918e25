// Starting programs on POSIX systems: the command line goes to /bin/sh, which understands the
// same quoting of the program path that the Windows command line uses.
#include "sys/Process.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

#include <cstdio>
#include <cstring>

namespace sys {

static void CloseInheritedFiles() {
  long limit = sysconf(_SC_OPEN_MAX);
  if (limit < 0 || limit > 65536) limit = 65536;
  for (int fd = 3; fd < limit; ++fd) close(fd);
}

bool Process::Start(const std::string& commandLine, const std::string& workFolder) {
  Close();
  exitCode_ = 0;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The program gets none of our files, as on Windows, where handles are not inherited: a
    // part file open for writing here would otherwise stay open in the child, and starting
    // that file later would fail with "text file busy".
    CloseInheritedFiles();
    if (!workFolder.empty() && chdir(workFolder.c_str()) != 0) _exit(127);
    execl("/bin/sh", "sh", "-c", commandLine.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  handle_ = pid;
  started_ = true;
  return true;
}

// No mandatory locks here, so the hold cannot stop a change; the path must at least still name
// the held file.
Process::HeldStart Process::StartHeld(const std::string& commandLine, const FileHold& image,
                                      const std::string& programPath) {
  if (!image.IsFileAt(programPath)) return HeldStart::NotTheHeldFile;
  return Start(commandLine) ? HeldStart::Started : HeldStart::NotStarted;
}

bool Process::Running() {
  if (!started_) return false;
  int status = 0;
  pid_t r = waitpid(static_cast<pid_t>(handle_), &status, WNOHANG);
  if (r == 0) return true;
  // Reaped (or not our child any more): it has ended.
  started_ = false;
  if (r < 0) exitCode_ = 0;  // reaped elsewhere: its code is gone
  else if (WIFEXITED(status)) exitCode_ = uint32_t(WEXITSTATUS(status));
  else if (WIFSIGNALED(status)) exitCode_ = 128u + uint32_t(WTERMSIG(status));
  return false;
}

void Process::Close() {
  // A child that still runs keeps running; the kernel reaps it when we end.
  started_ = false;
  handle_ = 0;
}

bool PrepareProgram(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rbe");
  if (!file) return false;
  char magic[4] = {0, 0, 0, 0};
  size_t got = fread(magic, 1, sizeof magic, file);
  fclose(file);
  bool script = got >= 2 && magic[0] == '#' && magic[1] == '!';
  bool image = got == 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0;
  if (!script && !image) return false;
  struct stat info;
  return stat(path.c_str(), &info) == 0 &&
         chmod(path.c_str(), info.st_mode | S_IXUSR | S_IXGRP | S_IXOTH) == 0;
}

}  // namespace sys
