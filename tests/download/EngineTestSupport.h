// What the engine's server tests share: a fresh folder per test, files served by a real nginx,
// deterministic file contents compared by digest, and bounded waits.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "download/HttpDownloader.h"
#include "tests/support/FaultProxy.h"
#include "tests/support/NginxServer.h"

// Bytes that differ for every seed and position, so a misplaced range shows in the digest.
std::string MakeContent(size_t size, uint32_t seed);
bool WriteWholeFile(const std::string& path, const std::string& content);
std::string ReadWholeFile(const std::string& path);  // empty when it cannot be read
std::string DigestOf(const std::string& content);
std::string DigestOfFile(const std::string& path);  // empty when it cannot be read
// Polls every 10 ms until condition holds or limitMs have passed; gives the condition's value.
bool WaitUntil(const std::function<bool()>& condition, unsigned limitMs = 60000);
// The files of a folder (names only), sorted.
std::vector<std::string> FilesIn(const std::string& folder);
// After a pause or a stop: every segment of the downloader is stopped and its part holds exactly
// what it counted as received. Gives where each segment resumes (its begin and what it has), in
// segment order.
std::vector<uint32_t> ExpectStoppedWithTheirParts(const CHttpDownloader& downloader,
                                                  int segments = 4);
// The range starts of the requests the proxy saw from the before-th on, sorted.
std::vector<uint32_t> RangeStartsSince(const FaultProxy& proxy, size_t before);
// The target of url (written without a port) on the server listening on port, straight.
RequestTarget TargetOn(int port, const std::string& url);
// A loopback port that nobody listens on (just freed), for a server that must not be reached.
int ClosedPort();

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Puts content at /download/<name> on the server.
  void Serve(const std::string& name, const std::string& content);
  // The URL of /download/<name> as the engine writes it (the port goes separately).
  static std::string UrlOf(const std::string& name);
  static std::string FolderUrl() { return "http://127.0.0.1/download/"; }
  // Where this test's downloads go: a fresh folder, also made the temporary folder.
  const std::string& Folder() const { return folder_; }
  std::string InFolder(const std::string& name) const { return folder_ + name; }

  NginxServer server_;
  FaultProxy proxy_;

 private:
  std::string folder_;  // ends with the path separator
};
