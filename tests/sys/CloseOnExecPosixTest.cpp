// A program started by any means (here a shell through popen, as the tests start nginx) gets
// none of our sockets or files. A listener it inherited would keep its port taken after we
// close it, so a server of ours could never listen there again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sys/Files.h"
#include "sys/Net.h"
#include "tests/support/LoopbackConnect.h"

namespace {

// What a program started now finds open: one readlink target per descriptor of the shell.
std::string DescriptorsOfAStartedProgram() {
  FILE* shell = popen("for f in /proc/$$/fd/*; do readlink \"$f\"; done", "re");
  if (!shell) return "popen failed";
  std::string output;
  char chunk[512];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, shell)) > 0) output.append(chunk, n);
  pclose(shell);
  return output;
}

// How a file appears among a process's descriptors: its path with every link resolved.
std::string FileName(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : path;
}

// How a socket appears among a process's descriptors.
std::string SocketName(int s) {
  struct stat info;
  if (fstat(s, &info) != 0) return "no socket";
  return "socket:[" + std::to_string(info.st_ino) + "]";
}

TEST(CloseOnExec, AStartedProgramGetsNoneOfOurSocketsOrFiles) {
  int port = 0;
  int listener = sys::NetListenLoopback(0, 4, &port);
  ASSERT_NE(listener, sys::kNoSocket);
  int client = StartLoopbackConnect(port);
  ASSERT_NE(client, sys::kNoSocket);
  int accepted = sys::NetAccept(listener);
  ASSERT_NE(accepted, sys::kNoSocket);
  std::vector<sys::NetAddress> addresses = sys::NetResolve("127.0.0.1", port);
  ASSERT_FALSE(addresses.empty());
  int raced = sys::NetOpenStreamFor(addresses[0]);

  std::string streamed = sys::TempFolder() + "cloexec-stream.bin";
  std::string held = sys::TempFolder() + "cloexec-held.bin";
  FILE* stream = sys::OpenFile(streamed, "wb");
  ASSERT_TRUE(stream);
  FILE* made = sys::OpenFile(held, "wb");
  ASSERT_TRUE(made);
  std::fclose(made);
  sys::FileHold hold;
  ASSERT_TRUE(hold.Acquire(held));

  std::string open = DescriptorsOfAStartedProgram();
  const struct {
    const char* what;
    std::string name;
  } ours[] = {
      {"the listener", SocketName(listener)},
      {"a stream socket", SocketName(client)},
      {"an accepted socket", SocketName(accepted)},
      {"a socket for an address", SocketName(raced)},
      {"a file opened as a stream", FileName(streamed)},
      {"a held file", FileName(held)},
  };
  for (const auto& one : ours)
    EXPECT_EQ(open.find(one.name + "\n"), std::string::npos) << one.what << " was inherited:\n"
                                                             << open;

  hold.Release();
  std::fclose(stream);
  std::remove(streamed.c_str());
  std::remove(held.c_str());
  for (int s : {raced, accepted, client, listener}) sys::NetClose(s);
}

}  // namespace
