// The package check as a table, under Wine: one small program signed at build time by the
// pinned publisher (with several digests), by another publisher, or not at all, altered after
// signing, or with bytes added to its certificate table, against pins of publisher keys and
// digests. Each file is checked through the hold on it, as the job
// checks it.
#include <gtest/gtest.h>

#include <string>

#include "TrustFixtures.h"
#include "download/trust/PackageTrust.h"
#include "sys/Files.h"
#include "sys/Signature.h"
#include "tests/download/EngineTestSupport.h"

namespace {

struct Case {
  const char* name;
  const char* fixture;    // a file of TRUST_FIXTURES
  bool alterOneByte;      // one byte of the copy changed after signing
  const char* digest;     // the pinned digest, or ""
  const char* keys;       // the pinned publisher keys, or ""
  bool passes;
};

const Case kCases[] = {
    {"signed by the pinned key", "publisher.exe", false, "", PUBLISHER_KEY, true},
    {"signed by another key", "other.exe", false, "", PUBLISHER_KEY, false},
    {"unsigned", "unsigned.exe", false, "", PUBLISHER_KEY, false},
    {"signed, then one byte altered", "publisher.exe", true, "", PUBLISHER_KEY, false},
    {"signed by the second of two pinned keys", "publisher.exe", false, "",
     OTHER_KEY "," PUBLISHER_KEY, true},
    {"a pinned digest alone", "unsigned.exe", false, UNSIGNED_SHA256, "", true},
    {"a digest that does not match, signed by the pinned key", "publisher.exe", false,
     UNSIGNED_SHA256, PUBLISHER_KEY, true},
    {"another signer carrying the pinned publisher's certificate",
     "other-bundling-publisher.exe", false, "", PUBLISHER_KEY, false},
    {"only the key of the publisher's certificate authority pinned", "publisher.exe", false, "",
     AUTHORITY_KEY, false},
    // Only SHA-256 or stronger counts.
    {"the pinned key, MD5", "publisher-md5.exe", false, "", PUBLISHER_KEY, false},
    {"the pinned key, SHA-1", "publisher-sha1.exe", false, "", PUBLISHER_KEY, false},
    {"the pinned key, SHA-384", "publisher-sha384.exe", false, "", PUBLISHER_KEY, true},
    // Outside what the signer signed: a time stamp or a nested signature, and nothing else.
    {"the pinned key, time-stamped", "publisher-timestamped.exe", false, "", PUBLISHER_KEY, true},
    {"the pinned key, a second signature nested", "publisher-nested.exe", false, "",
     PUBLISHER_KEY, true},
    {"the pinned key, a blob among the unsigned attributes", "publisher-blob.exe", false, "",
     PUBLISHER_KEY, false},
    {"the pinned key, time-stamped, then a blob", "publisher-timestamped-blob.exe", false, "",
     PUBLISHER_KEY, false},
    // The certificate table holds the one signature and nothing else.
    {"zeros after the entry in the table", "padded-table.exe", false, "", PUBLISHER_KEY, false},
    {"the entry's length grown over added bytes", "grown-entry.exe", false, "", PUBLISHER_KEY,
     false},
    {"a second entry after the pinned one", "two-entries.exe", false, "", PUBLISHER_KEY, false},
    {"bytes after the table, which no longer ends the file", "bytes-after.exe", false, "",
     PUBLISHER_KEY, false},
    {"the entry's revision 1.0", "revision-1.exe", false, "", PUBLISHER_KEY, false},
};

TEST(PackageTrust, SignatureAndDigestTable) {
  ASSERT_TRUE(sys::SignatureCheckAvailable());
  for (const Case& c : kCases) {
    std::string bytes = ReadWholeFile(std::string(TRUST_FIXTURES) + c.fixture);
    ASSERT_FALSE(bytes.empty()) << c.fixture;
    // In the middle of the program's code, well away from the signature at the end.
    if (c.alterOneByte) bytes[bytes.size() / 3] ^= 0x01;
    std::string path = sys::TempFolder() + "trust-case.exe";
    sys::RemoveFile(path);
    ASSERT_TRUE(WriteWholeFile(path, bytes)) << c.name;
    sys::FileHold file;
    ASSERT_TRUE(file.Acquire(path)) << c.name;
    EXPECT_EQ(c.passes, PassesPins({c.digest, c.keys}, file, path)) << c.name;
    file.Release();
    sys::RemoveFile(path);
  }
}

TEST(PackageTrust, FileNotHeldNeverPasses) {
  sys::FileHold file;  // never acquired
  std::string path = std::string(TRUST_FIXTURES) + "unsigned.exe";
  EXPECT_FALSE(PassesPins({UNSIGNED_SHA256, ""}, file, path));
}

}  // namespace
