#include "tests/download/JobTestSupport.h"

#include <filesystem>
#include <sstream>

#include "download/CommandLine.h"

#ifdef _WIN32
std::string RecorderProgram() {
  std::string linuxPath = RUN_RECORDER_PATH;  // the build's own path to the helper
  std::string path = "Z:" + linuxPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  std::string program = ReadWholeFile(path);
  EXPECT_FALSE(program.empty()) << path;
  return program;
}
// The raw command line, as the program got it.
std::string RecordedCommandLine(const std::string& path, const std::string& arguments) {
  return BuildCommandLine(path, arguments);
}
#else
std::string RecorderProgram() {
  return "#!/bin/sh\n"
         "dir=$(dirname \"$0\")\n"
         "size() { if [ -e \"$1\" ]; then wc -c < \"$1\" | tr -d ' '; else echo missing; fi; }\n"
         "echo \"start|$0 $*|$(pwd)|$(size \"$dir/A.exe\")|$(size \"$dir/B.exe\")\" >> "
         "\"$dir/run-log.txt\"\n"
         "case \"$*\" in *\"/WAIT\"*) n=0; while [ ! -e \"$dir/release\" ] && [ $n -lt 2400 ]; "
         "do sleep 0.05; n=$((n+1)); done;; esac\n"
         "case \"$*\" in *\"/SLOW\"*) sleep 1;; esac\n"
         "echo \"end|$0\" >> \"$dir/run-log.txt\"\n"
         "case \"$*\" in *\"/EXIT3IFFLAG\"*) [ -e \"$dir/flag\" ] && exit 3;; esac\n"
         "for a in \"$@\"; do case \"$a\" in /EXITCODE=*) exit \"${a#/EXITCODE=}\";; esac; done\n"
         "exit 0\n";
}
// The shell has taken the quotes off and joined the arguments with single spaces.
std::string RecordedCommandLine(const std::string& path, const std::string& arguments) {
  std::istringstream words(arguments);
  std::string line = path, word;
  while (words >> word) line += " " + word;
  return line;
}
#endif

std::string WorkingFolder() { return std::filesystem::current_path().string(); }

CDownloadJob& Job::StartJob(int port, const std::vector<ItemSpec>& items, int segments,
                            QuickClock* clock) {
  jobs_.push_back(std::make_unique<CDownloadJob>(segments));
  CDownloadJob& job = *jobs_.back();
  job.SetServerPort(port);
  if (clock) clock->Serve(job);
  for (const ItemSpec& item : items) {
    EXPECT_TRUE(job.AddItem(UrlOf(item.name), item.localPath, item.size, item.run,
                            item.arguments, item.notifyUrl, item.digest))
        << item.name;
  }
  EXPECT_TRUE(job.Start());
  return job;
}

void Job::TearDown() {
  jobs_.clear();
  EngineTest::TearDown();
}

std::vector<std::string> Job::RunLog() {
  std::vector<std::string> lines;
  const std::string text = ReadWholeFile(InFolder("run-log.txt"));
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

bool Job::WaitFinished(const CDownloadJob& job, unsigned limitMs) {
  return WaitUntil([&] { return job.IsFinished(); }, limitMs);
}

void Job::StartSlowProxy(std::shared_ptr<std::atomic<int>> fast) {
  ASSERT_TRUE(proxy_.Start(server_.Port(), [fast](const FaultProxy::Request&) {
    FaultProxy::Plan plan;
    plan.throttleBytes = fast->load() ? 0 : 2048;
    return plan;
  }));
}

bool Job::ProxyWasAskedFrom(uint32_t rangeStart) {
  for (const FaultProxy::Request& r : proxy_.Requests())
    if (r.hasRange && r.rangeStart == rangeStart) return true;
  return false;
}

size_t Job::LengthRequests() {
  size_t count = 0;
  for (const FaultProxy::Request& r : proxy_.Requests()) count += !r.hasRange;
  return count;
}

void Job::ExpectStarts(size_t starts, size_t resumes) {
  EXPECT_GE(LengthRequests(), starts);
  EXPECT_LE(LengthRequests(), starts + resumes);
}

void Job::ExpectNoPartFiles() {
  for (const std::string& name : FilesIn(Folder())) {
    std::string stem = name;
    while (stem.size() > 4 && stem.compare(stem.size() - 4, 4, "_tmp") == 0)
      stem.resize(stem.size() - 4);
    size_t mark = stem.find_last_of('_');
    bool part = mark != std::string::npos && mark + 1 < stem.size() &&
                stem.find_first_not_of("0123456789", mark + 1) == std::string::npos;
    EXPECT_FALSE(part) << name;
  }
}
