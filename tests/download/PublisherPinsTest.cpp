// Matching a signer's key digest against the comma-separated publisher pins.
#include <gtest/gtest.h>

#include "download/trust/PackageTrust.h"

namespace {

const std::string kKeyA(64, 'a');
const std::string kKeyB(64, 'b');

TEST(PublisherPins, OnlyAWholeListedValueMatches) {
  struct Case {
    std::string pins, digest;
    bool pinned;
  } cases[] = {
      {kKeyA, kKeyA, true},
      {kKeyA + "," + kKeyB, kKeyB, true},
      {kKeyB + "," + kKeyA, kKeyA, true},
      {kKeyA, kKeyB, false},
      {"", kKeyA, false},
      {kKeyA, "", false},             // a signer whose key could not be read
      {kKeyA + ",", "", false},       // an empty entry is no pin
      {kKeyA + "0", kKeyA, false},    // a prefix is not the value
      {kKeyA, kKeyA.substr(1), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.pinned, KeyIsPinned(c.pins, c.digest)) << "pins " << c.pins << " digest " << c.digest;
}

}  // namespace
