#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "download/trust/FileDigest.h"
#include "download/trust/Sha256.h"
#include "sys/Files.h"

#ifdef _WIN32
#include <direct.h>
#define MakeFolder(path) _mkdir(path)
#else
#include <sys/stat.h>
#include <unistd.h>
#define MakeFolder(path) mkdir(path, 0755)
#endif

namespace {

bool PutFile(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return fclose(file) == 0 && written;
}

struct Vector {
  std::string input;
  const char* digest;
};

// The standard test vectors, plus lengths around the 55/56/64-byte padding boundaries.
const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
     "nopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
};

TEST(Sha256, StandardVectorsWholeAndByteByByte) {
  for (const Vector& v : kVectors) {
    EXPECT_EQ(v.digest, Sha256::OfBytes(v.input.data(), v.input.size()))
        << "length " << v.input.size();
    // Fed in uneven pieces: the block boundary must not matter.
    Sha256 pieces;
    size_t at = 0, step = 1;
    while (at < v.input.size()) {
      size_t take = std::min(step, v.input.size() - at);
      pieces.Update(v.input.data() + at, take);
      at += take;
      step = step % 67 + 1;
    }
    EXPECT_EQ(v.digest, pieces.FinishHex()) << "pieces, length " << v.input.size();
  }
}

TEST(Sha256, FileDigestEqualsBytesDigestAndMissingFileGivesEmpty) {
  std::string path = ::testing::TempDir() + "sha256-test-file.bin";
  std::string content(100000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7 + (i >> 8));
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, file);
  fwrite(content.data(), 1, content.size(), file);
  fclose(file);
  EXPECT_EQ(Sha256::OfBytes(content.data(), content.size()), Sha256::OfFile(path));
  remove(path.c_str());
  EXPECT_EQ("", Sha256::OfFile(path));
}

// The digest the job checks with (on Windows the system's provider): the same vectors from
// held files, one of them longer than a read, and no digest for a file that is not held.
TEST(Sha256, FileSha256GivesTheStandardDigestsOfHeldFiles) {
  std::string path = ::testing::TempDir() + "file-sha256-test.bin";
  for (const Vector& v : kVectors) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    fwrite(v.input.data(), 1, v.input.size(), file);
    fclose(file);
    sys::FileHold held;
    ASSERT_TRUE(held.Acquire(path));
    EXPECT_EQ(v.digest, FileSha256(held)) << "length " << v.input.size();
    // Read at its offsets: a second digest of the same hold is the same.
    EXPECT_EQ(v.digest, FileSha256(held)) << "again, length " << v.input.size();
  }
  remove(path.c_str());
  EXPECT_EQ("", FileSha256(sys::FileHold()));
}

// What is hashed is the held file, not whatever its path names later: the held file's folder
// is renamed and another file put at the same path.
TEST(Sha256, FileSha256ReadsTheHeldFileNotItsPath) {
  const char sep = sys::PathSeparator();
  std::string folder = sys::TempFolder() + "held-digest", moved = folder + "-moved";
  std::string path = folder + sep + "package.exe";
  const std::string checked = "the checked file", other = "another file";
  MakeFolder(folder.c_str());
  ASSERT_TRUE(PutFile(path, checked));
  sys::FileHold hold;
  ASSERT_TRUE(hold.Acquire(path));
  ASSERT_EQ(0, rename(folder.c_str(), moved.c_str()));
  MakeFolder(folder.c_str());
  ASSERT_TRUE(PutFile(path, other));
  EXPECT_EQ(Sha256::OfBytes(checked.data(), checked.size()), FileSha256(hold));
  hold.Release();
  for (const std::string& f : {folder, moved}) {
    sys::RemoveFile(f + sep + "package.exe");
    rmdir(f.c_str());
  }
}

}  // namespace
