// held_start_race FOLDER COUNT: COUNT held starts of FOLDER\a\prog.exe (a race_mark program)
// while another process swaps FOLDER\a with FOLDER\b, whose prog.exe carries another mark. Each
// round holds the file the path names at that moment, reads its mark through the hold, starts
// the path held and, once the program has ended, compares the mark it wrote (its own, from the
// image it runs) with the held file's; a refused start must not have run at all. Prints the
// counts; exits 1 when another file ever ran.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sys/Files.h"
#include "sys/Process.h"

namespace {

const char kMarkPrefix[] = "RACE-MARK:";
const int kMarkBytes = 19;  // "RACE-MARK:" and nine more

// The mark in a program's bytes, found by its prefix: read through the hold.
std::string MarkOf(const sys::FileHold& file) {
  std::string bytes(static_cast<size_t>(file.Size() > 0 ? file.Size() : 0), '\0');
  if (bytes.empty() || file.ReadAt(0, &bytes[0], static_cast<int>(bytes.size())) !=
                           static_cast<int>(bytes.size()))
    return std::string();
  size_t at = bytes.find(kMarkPrefix);
  return at == std::string::npos ? std::string() : bytes.substr(at, kMarkBytes);
}

std::string ReadFile(const std::string& path) {
  std::string text;
  if (FILE* file = sys::OpenFile(path, "rb")) {
    char chunk[64];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
    std::fclose(file);
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: held_start_race FOLDER COUNT\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "\\";
  const int count = std::atoi(argv[2]);
  const std::string program = folder + "a\\prog.exe", log = folder + "ran.txt";
  int started = 0, refused = 0, refusedButRan = 0, notStarted = 0, unheld = 0, foreign = 0,
      unknown = 0;
  for (int round = 0; round < count; ++round) {
    sys::FileHold hold;
    if (!hold.Acquire(program)) {
      ++unheld;
      continue;
    }
    const std::string held = MarkOf(hold);
    sys::RemoveFile(log);
    sys::Process process;
    using HeldStart = sys::Process::HeldStart;
    HeldStart result = process.StartHeld("\"" + program + "\" \"" + log + "\"", hold, program);
    if (result == HeldStart::NotStarted) ++notStarted;
    if (result == HeldStart::NotTheHeldFile) {
      ++refused;
      // Refused, it must have been ended before any of its code ran.
      sys::SleepMs(20);
      if (!ReadFile(log).empty()) {
        ++refusedButRan;
        std::printf("round %d: refused, yet it ran\n", round);
      }
    }
    if (result != HeldStart::Started) continue;
    ++started;
    for (int i = 0; i < 3000 && process.Running(); ++i) sys::SleepMs(10);
    const std::string ran = ReadFile(log);
    if (ran.empty() || held.empty()) {
      ++unknown;
    } else if (ran != held) {
      ++foreign;
      std::printf("round %d: held %s, ran %s\n", round, held.c_str(), ran.c_str());
    }
  }
  std::printf("held start race: %d starts, %d started, %d refused as not the held file (%d of "
              "them ran), %d not started, %d not held, %d unknown, %d ran another file\n",
              count, started, refused, refusedButRan, notStarted, unheld, unknown, foreign);
  return foreign == 0 && refusedButRan == 0 && unknown == 0 ? 0 : 1;
}
