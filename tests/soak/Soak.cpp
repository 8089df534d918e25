// soak [--schedules N] [--seed S] [--only K] [--jobs J] [--faults altered,portal|none]
// Runs N seeded fault schedules (J at a time), each a real download through the download job
// and the fault proxy to a real nginx on loopback, and prints one line per schedule and, last,
// "soak: N schedules, I identical, R refused, D damaged, H hung". Exit 1 when D or H is not 0,
// or when a sanitizer reported anything (in a sanitizer build).
// A schedule is replayed by itself with the same --seed and --only K (and the same --faults).
// --faults names the faults drawn after every other one, so each schedule keeps the rest of what
// it was: altered (a ranged request answered with a 206 that carries an HTML page) and portal (a
// captive portal in front of the server for a while). Both by default; --faults none leaves
// them out (the schedules as they were before these faults existed). In a schedule with them
// and a served file that never changes, a job that ends failed for a file failing its check
// counts as damaged: it took a reply that was not the file for the package.
//
// Every schedule runs in a process of its own, as the installer runs one job: programs that the
// run phase starts inherit the process's open files, and a file that another schedule has open
// for writing cannot be started (ETXTBSY).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "sys/Files.h"
#include "tests/soak/SoakRun.h"
#include "tests/support/NginxServer.h"

namespace {

struct Options {
  int schedules = 20;
  uint64_t seed = 0;
  bool seedGiven = false;
  int only = -1;
  int jobs = 8;
  bool child = false;        // run the one schedule --only names, in --folder, against --port
  int port = 0;
  std::string folder;
  unsigned extraFaults = kAlteredFaults | kPortalFaults;  // SoakExtraFaults
  std::string faults = "altered,portal";  // as --faults gave them, for the schedules' processes
};

// "altered,portal", either or both: the SoakExtraFaults flags.
bool ParseExtraFaults(const std::string& text, unsigned* flags) {
  *flags = 0;
  if (text == "none") return true;
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find(',', begin);
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(begin, end - begin);
    if (name == "altered") *flags |= kAlteredFaults;
    else if (name == "portal") *flags |= kPortalFaults;
    else return false;
    begin = end + 1;
  }
  return true;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (arg == "--folder") {
      o->folder = value;
      continue;
    }
    if (arg == "--faults") {
      if (!ParseExtraFaults(value, &o->extraFaults)) return false;
      o->faults = value;
      continue;
    }
    char* end = nullptr;
    unsigned long long number = std::strtoull(value, &end, 0);
    if (*end != '\0') return false;
    if (arg == "--schedules" && number >= 1) o->schedules = static_cast<int>(number);
    else if (arg == "--seed") { o->seed = number; o->seedGiven = true; }
    else if (arg == "--only") o->only = static_cast<int>(number);
    else if (arg == "--jobs" && number >= 1) o->jobs = static_cast<int>(number);
    else if (arg == "--child") o->child = number != 0;
    else if (arg == "--port") o->port = static_cast<int>(number);
    else return false;
  }
  return true;
}

std::string MakeFolder(const std::string& pattern) {
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  return mkdtemp(path.data()) ? std::string(path.data()) : std::string();
}

SoakPlace PlaceIn(const std::string& work, int port) {
  SoakPlace place;
  place.servedFolder = work + "/served";
  place.tempFolder = work + "/temp/";
  place.serverPort = port;
  return place;
}

const char kResultTag[] = "soak-result ";
std::atomic<int> g_sanitizerReports{0};

// The child's side: one schedule, one line with its result.
int RunChild(const Options& options) {
  SoakPlace place = PlaceIn(options.folder, options.port);
  setenv("TMPDIR", place.tempFolder.c_str(), 1);
  SoakSchedule schedule = SoakSchedule::Make(options.seed, options.only, options.extraFaults);
  SoakResult result = RunSchedule(schedule, place);
  printf("\n%s%d %u %d %s\n", kResultTag, static_cast<int>(result.outcome), result.ms,
         result.connections, result.note.c_str());
  fflush(stdout);
  _exit(0);  // a job whose stop never returned is still around: do not wait for it
}

// The parent's side: runs schedule K in a child process and reads its result line.
SoakResult RunInChild(const std::string& self, const Options& options, const std::string& work,
                      int port, int index) {
  std::string command = "'" + self + "' --child 1 --seed " + std::to_string(options.seed) +
                        " --only " + std::to_string(index) + " --port " + std::to_string(port) +
                        (options.faults.empty() ? "" : " --faults " + options.faults) +
                        " --folder '" + work + "' 2>&1";
  SoakResult result;
  result.outcome = SoakResult::Hung;
  FILE* child = popen(command.c_str(), "re");
  if (!child) {
    result.note = "could not start the schedule's process";
    return result;
  }
  std::string output;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, child)) > 0) output.append(chunk, n);
  int status = pclose(child);
  // A sanitizer's report (in a sanitizer build) is shown whole and fails the soak.
  bool report = output.find("Sanitizer") != std::string::npos;
  if (report) g_sanitizerReports++;
  if (getenv("SOAK_TRACE") || report) fputs(output.c_str(), stderr);
  size_t at = output.rfind(kResultTag);
  int outcome = 0, consumed = 0;
  if (at == std::string::npos ||
      sscanf(output.c_str() + at + sizeof kResultTag - 1, "%d %u %d %n", &outcome, &result.ms,
             &result.connections, &consumed) < 3) {
    result.note = "the schedule's process ended without a result (status " +
                  std::to_string(status) + "): " + output.substr(output.size() > 300 ? output.size() - 300 : 0);
    return result;
  }
  result.outcome = static_cast<SoakResult::Outcome>(outcome);
  result.note = output.substr(at + sizeof kResultTag - 1 + consumed);
  while (!result.note.empty() && (result.note.back() == '\n' || result.note.back() == ' '))
    result.note.pop_back();
  return result;
}

std::string SelfPath() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    fprintf(stderr,
            "usage: soak [--schedules N] [--seed S] [--only K] [--jobs J]"
            " [--faults altered,portal|none]\n");
    return 2;
  }
  if (options.child) return RunChild(options);
  if (!options.seedGiven) options.seed = std::random_device()() | (uint64_t(std::random_device()()) << 32);

  const char* base = getenv("TMPDIR");
  std::string work = MakeFolder(std::string(base && *base ? base : "/tmp") + "/soak.XXXXXX");
  if (work.empty()) {
    fprintf(stderr, "soak: no temporary folder\n");
    return 1;
  }
  SoakPlace place = PlaceIn(work, 0);
  if (mkdir(place.servedFolder.c_str(), 0755) != 0 ||
      mkdir((place.servedFolder + "/download").c_str(), 0755) != 0 ||
      mkdir(place.tempFolder.c_str(), 0755) != 0) {
    fprintf(stderr, "soak: cannot make %s\n", work.c_str());
    return 1;
  }
  NginxServer nginx;
  if (!nginx.Start(place.servedFolder)) {
    fprintf(stderr, "soak: nginx did not start: %s\n", nginx.Error().c_str());
    return 1;
  }
  place.serverPort = nginx.Port();

  std::vector<int> indexes;
  if (options.only >= 0) indexes.push_back(options.only);
  else for (int i = 0; i < options.schedules; ++i) indexes.push_back(i);
  printf("soak: seed %llu, %zu schedules, %d at a time, nginx on port %d%s%s\n",
         static_cast<unsigned long long>(options.seed), indexes.size(), options.jobs, place.serverPort,
         options.faults.empty() ? "" : ", also the faults ", options.faults.c_str());
  fflush(stdout);

  const std::string self = SelfPath();
  std::atomic<size_t> next{0};
  std::mutex printing;
  int counts[4] = {0, 0, 0, 0};
  auto worker = [&] {
    for (size_t n; (n = next++) < indexes.size();) {
      SoakSchedule schedule = SoakSchedule::Make(options.seed, indexes[n], options.extraFaults);
      SoakResult result = RunInChild(self, options, work, place.serverPort, indexes[n]);
      std::lock_guard<std::mutex> hold(printing);
      counts[result.outcome]++;
      printf("soak: schedule %d %s in %u ms, %d connections: %s%s%s\n", schedule.index,
             OutcomeName(result.outcome), result.ms, result.connections,
             schedule.Describe().c_str(), result.note.empty() ? "" : " -- ", result.note.c_str());
      fflush(stdout);
    }
  };
  std::vector<std::thread> workers;
  for (int j = 0; j < options.jobs; ++j) workers.emplace_back(worker);
  for (std::thread& t : workers) t.join();
  nginx.Stop();

  int damaged = counts[SoakResult::Damaged], hung = counts[SoakResult::Hung];
  if (damaged == 0 && hung == 0) system(("rm -rf '" + work + "'").c_str());
  else printf("soak: files kept in %s; replay one with --seed %llu --only K%s%s\n", work.c_str(),
              static_cast<unsigned long long>(options.seed),
              options.faults.empty() ? "" : " --faults ", options.faults.c_str());
  printf("soak: %zu schedules, %d identical, %d refused, %d damaged, %d hung\n", indexes.size(),
         counts[SoakResult::Identical], counts[SoakResult::Refused], damaged, hung);
  if (g_sanitizerReports) fprintf(stderr, "soak: %d schedules had sanitizer reports\n", g_sanitizerReports.load());
  fflush(stdout);
  // A job whose stop never returned is still around: end without waiting for it.
  _exit(damaged == 0 && hung == 0 && g_sanitizerReports == 0 ? 0 : 1);
}
