// The certificate table's shape, as a table of small programs made here: headers just complete
// enough to lead to the security directory, a table at its end, and one change each.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "download/trust/CertificateTable.h"
#include "sys/Files.h"

namespace {

// The optional header starts at 88. Even its PE32+ form of 240 bytes ends at 328, well before the
// table at 512, which is itself a multiple of 8.
const size_t kOptionalAt = 64 + 4 + 20;  // DOS header, "PE\0\0", file header
const size_t kTableAt = 512;

struct Image {
  std::string bytes;
  // An offset, not a pointer, so it stays right when the image is copied or its bytes grow.
  size_t entryAt = 0;  // the security directory's entry

  void Put32(size_t at, uint32_t value) {
    // Little-endian, lowest byte first; it overwrites in place, so the four bytes must already
    // exist.
    for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (8 * i));
  }
  uint32_t Get32(size_t at) const {
    uint32_t value = 0;
    // Without the uint8_t cast a byte such as 0x82 could be sign-extended and set all the higher
    // bits of the result.
    for (int i = 3; i >= 0; --i) value = (value << 8) | uint8_t(bytes[at + i]);
    return value;
  }
  void SetDirectorySize(uint32_t size) { Put32(entryAt + 4, size); }
  uint32_t DirectorySize() const { return Get32(entryAt + 4); }
};

// A program whose table holds one PKCS#7 entry of `der` content bytes (a DER SEQUENCE in long
// form), its length counting the rounding to 8 when `lengthRounded`.
Image Program(uint32_t der = 1501, bool lengthRounded = true, bool pe32Plus = false) {
  Image image;
  image.bytes.assign(kTableAt, '\x90');
  image.bytes[0] = 'M';
  image.bytes[1] = 'Z';
  image.Put32(0x3C, 64);
  // The explicit length keeps the two zero bytes; without it only "PE" would go in and everything
  // after would move up by two.
  image.bytes.replace(64, 4, std::string("PE\0\0", 4));
  uint16_t optionalSize = pe32Plus ? 240 : 224;
  image.bytes[64 + 4 + 16] = char(optionalSize & 0xFF);
  image.bytes[64 + 4 + 17] = char(optionalSize >> 8);
  image.bytes[kOptionalAt] = 0x0B;
  image.bytes[kOptionalAt + 1] = pe32Plus ? 0x02 : 0x01;
  size_t countAt = kOptionalAt + (pe32Plus ? 108 : 92);
  image.Put32(countAt, 16);
  // Skips the count and four directories of 8 bytes to reach index 4: 180 + 4 + 32 = 216 for PE32,
  // 232 for PE32+.
  image.entryAt = countAt + 4 + 4 * 8;

  uint32_t exact = 8 + 4 + der;  // header, SEQUENCE tag and two length bytes, content
  // With 1501 content bytes, 1513 becomes 1520, leaving seven zero bytes at the end; with 1500,
  // 1512 is already a multiple of 8 and nothing is added.
  uint32_t rounded = (exact + 7) & ~7u;
  std::string table(rounded, '\0');
  // Just the low two bytes of the length are written, so it must stay below 65536.
  table[0] = char(lengthRounded ? rounded : exact);
  table[1] = char((lengthRounded ? rounded : exact) >> 8);
  table[5] = 0x02;  // revision 2.0
  table[6] = 0x02;  // PKCS#7 signed data
  table[8] = 0x30;
  table[9] = char(0x82);
  table[10] = char(der >> 8);
  table[11] = char(der & 0xFF);
  for (uint32_t i = 0; i < der; ++i) table[12 + i] = char(0x41 + i % 26);
  image.bytes += table;
  // Unlike the other directories, this one holds a file offset, not an address in the loaded
  // image.
  image.Put32(image.entryAt, uint32_t(kTableAt));
  image.SetDirectorySize(rounded);
  return image;
}

struct Case {
  const char* name;
  Image image;
  bool passes;
};

// Takes its image by value, so a change stays within its own case.
Image Changed(Image image, void (*change)(Image&)) {
  change(image);
  return image;
}

TEST(CertificateTable, OnlyOneExactSignatureAtTheEndPasses) {
  const Case cases[] = {
      {"length with its rounding", Program(), true},
      {"exact length, rounding outside it", Program(1501, false), true},
      {"no rounding needed", Program(1500), true},
      {"a PE32+ program", Program(1501, true, true), true},
      {"a byte of the rounding not zero",
       Changed(Program(), [](Image& i) { i.bytes.back() = 'X'; }), false},
      {"directory grown over zeros", Changed(Program(), [](Image& i) {
         // The entry still says 1520 while the directory now says 1528.
         i.SetDirectorySize(i.DirectorySize() + 8);
         i.bytes += std::string(8, '\0');
       }), false},
      {"entry length grown over added bytes", Changed(Program(), [](Image& i) {
         // Entry, directory and file end all agree on 1528 here, so just the DER length, still
         // 1501, shows that the eight bytes don't belong to the signature.
         i.Put32(kTableAt, i.Get32(kTableAt) + 8);
         i.SetDirectorySize(i.DirectorySize() + 8);
         i.bytes += "UNSIGNED";
       }), false},
      {"a second entry", Changed(Program(), [](Image& i) {
         // Both entries are well formed and the doubled directory ends exactly at the file's end;
         // their number is the one thing wrong.
         std::string table = i.bytes.substr(kTableAt);
         i.SetDirectorySize(i.DirectorySize() * 2);
         i.bytes += table;
       }), false},
      {"bytes after the table", Changed(Program(), [](Image& i) { i.bytes += "UNSIGNED"; }),
       false},
      {"table beyond the end of the file",
       Changed(Program(), [](Image& i) { i.bytes.resize(i.bytes.size() - 8); }), false},
      {"no table", Changed(Program(), [](Image& i) {
         i.Put32(i.entryAt, 0);
         i.SetDirectorySize(0);
         i.bytes.resize(kTableAt);
       }), false},
      {"revision 1.0 of the entry",
       Changed(Program(), [](Image& i) { i.bytes[kTableAt + 5] = 0x01; }), false},
      {"an X.509 entry, not signed data",
       Changed(Program(), [](Image& i) { i.bytes[kTableAt + 6] = 0x01; }), false},
      {"indefinite DER length",
       Changed(Program(), [](Image& i) { i.bytes[kTableAt + 9] = char(0x80); }), false},
      {"fewer directories than the security one",
       Changed(Program(), [](Image& i) { i.Put32(i.entryAt - 4 - 4 * 8, 4); }), false},
      {"not a program", Changed(Program(), [](Image& i) { i.bytes[0] = 'X'; }), false},
      {"only the first header", Changed(Program(), [](Image& i) { i.bytes.resize(64); }), false},
  };
  std::string path = sys::TempFolder() + "certificate-table-case.exe";
  for (const Case& c : cases) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    fwrite(c.image.bytes.data(), 1, c.image.bytes.size(), file);
    fclose(file);
    // Declared inside the loop so that the hold ends before the next round rewrites the same path,
    // and before the file is removed.
    sys::FileHold held;
    ASSERT_TRUE(held.Acquire(path)) << c.name;
    EXPECT_EQ(c.passes, HasOneExactCertificate(held)) << c.name;
  }
  sys::RemoveFile(path);
  EXPECT_FALSE(HasOneExactCertificate(sys::FileHold())) << "not held";
}

}  // namespace
