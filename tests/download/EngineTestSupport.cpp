/*
 * Fixture and helpers for tests that download from a local server. SetUp starts the server and
 * makes a fresh folder the process's temporary folder; Serve then writes content under the
 * server's root, and TearDown stops the servers and removes the folder. Tests build content from a
 * seed, download it and compare digests, so no reference files are needed. The remaining helpers
 * wait on a condition, build targets, and check where stopped segments resume.
 */
#include "tests/download/EngineTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "download/trust/Sha256.h"
#include "sys/Files.h"
#include "sys/Net.h"

namespace fs = std::filesystem;

std::string MakeContent(size_t size, uint32_t seed) {
  std::string content(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  // One xorshift step per byte, keeping the top 8 bits. Seed 0 starts at state 1, since a zero
  // state would stay zero; its first step gives 270369, whose top byte is 0.
  for (size_t i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    content[i] = static_cast<char>(state >> 24);
  }
  return content;
}

bool WriteWholeFile(const std::string& path, const std::string& content) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = fwrite(content.data(), 1, content.size(), file) == content.size();
  // The close comes first so that it happens even after a short write, and a failed final flush
  // also counts as failure.
  return fclose(file) == 0 && ok;
}

std::string ReadWholeFile(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return std::string();
  std::string content;
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
  fclose(file);
  return content;
}

std::string DigestOf(const std::string& content) {
  return Sha256::OfBytes(content.data(), content.size());
}

std::string DigestOfFile(const std::string& path) { return Sha256::OfFile(path); }

// Counts its sleeps, not the clock, so a slow condition stretches the limit. With limitMs 25 it
// checks at 0, 10 and 20 ms, then once more after the last sleep; with 0 it checks once.
bool WaitUntil(const std::function<bool()>& condition, unsigned limitMs) {
  for (unsigned waited = 0; waited < limitMs; waited += 10) {
    if (condition()) return true;
    sys::SleepMs(10);
  }
  return condition();
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

int ClosedPort() {
  int port = 0;
  int listener = sys::NetListenLoopback(0, 1, &port);
  sys::NetClose(listener);
  return port;
}

namespace {

void SetTemporaryFolder(const std::string& folder) {
#ifdef _WIN32
  // GetTempPathA looks at TMP first.
  static std::string setting;
  setting = "TMP=" + folder;
  _putenv(setting.c_str());
#else
  setenv("TMPDIR", folder.c_str(), 1);
#endif
}

void RemoveTree(const std::string& folder) {
  std::error_code error;
  // Read-only leftovers of a test would stop the removal on Windows.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, error))
    sys::ClearReadOnly(entry.path().string());
  fs::remove_all(folder, error);
}

}  // namespace

void EngineTest::SetUp() {
  // Each test makes its own folder the temporary folder and removes it at the end; the next
  // test in the same process starts again from the folder the process was given.
  static const std::string given = fs::temp_directory_path().string() + sys::PathSeparator();
  // Undoes the previous test's setting, whose folder is already removed, before the server starts
  // and the new folder is placed.
  SetTemporaryFolder(given);
  ASSERT_TRUE(server_.Start()) << server_.Error();
  std::error_code error;
  fs::create_directories(server_.Root() + sys::PathSeparator() + "download", error);
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // A space in the folder, as temporary folders often have: paths must survive it everywhere.
  std::string name = std::string("engine test-") + test->test_suite_name() + "-" + test->name() +
                     "-" + std::to_string(sys::TickCount()) + "-" +
                     std::to_string(std::random_device()());
  // Parameterized tests have slashes in their names, which would otherwise nest folders.
  std::replace(name.begin(), name.end(), '/', '-');
  fs::path folder = fs::temp_directory_path() / name;
  fs::create_directories(folder, error);
  ASSERT_FALSE(error) << error.message();
  // Set only once the folder exists: after a skipped or failed SetUp it is still empty, and
  // TearDown removes nothing.
  folder_ = folder.string() + sys::PathSeparator();
  SetTemporaryFolder(folder_);
}

void EngineTest::TearDown() {
  // The proxy goes before the server it forwards to, and the files go last.
  proxy_.Stop();
  server_.Stop();
  if (!folder_.empty()) RemoveTree(folder_);
}

void EngineTest::Serve(const std::string& name, const std::string& content) {
  std::string path = server_.Root() + sys::PathSeparator() + "download" + sys::PathSeparator() + name;
  ASSERT_TRUE(WriteWholeFile(path, content)) << path;
}

std::vector<uint32_t> ExpectStoppedWithTheirParts(const CHttpDownloader& downloader,
                                                  int segments) {
  std::vector<uint32_t> resumeAt;
  for (int i = 0; i < segments; ++i) {
    CHttpDownloader::SegmentView s = downloader.GetSegment(i);
    EXPECT_EQ(SegmentStopped, s.State) << i;
    EXPECT_EQ(int64_t(s.Received), sys::FileSize(s.PartPath)) << i;
    // A segment beginning at 3595546 with 1000 bytes received resumes at 3596546.
    resumeAt.push_back(s.Begin + s.Received);
  }
  return resumeAt;
}

std::vector<uint32_t> RangeStartsSince(const FaultProxy& proxy, size_t before) {
  std::vector<FaultProxy::Request> requests = proxy.Requests();
  std::vector<uint32_t> asked;
  for (size_t i = before; i < requests.size(); ++i) asked.push_back(requests[i].rangeStart);
  // Segments ask concurrently, so arrival order varies between runs; sorting makes the list
  // comparable with resume offsets in segment order.
  std::sort(asked.begin(), asked.end());
  return asked;
}

RequestTarget TargetOn(int port, const std::string& url) {
  RequestTarget target;
  target.Address = ParseUrl(url);
  target.Address.Port = port;
  return target;
}

std::string EngineTest::UrlOf(const std::string& name) { return FolderUrl() + name; }
