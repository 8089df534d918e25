#include "download/trust/CertificateTable.h"

#include <cstdint>

namespace {

const uint32_t kPeHeaderOffsetAt = 0x3C;
const uint32_t kFileHeaderBytes = 20;         // after the "PE\0\0" signature
const uint32_t kOptionalHeaderSizeAt = 16;    // within the file header
const uint16_t kPe32Magic = 0x10B;
const uint16_t kPe32PlusMagic = 0x20B;
const uint32_t kSecurityDirectory = 4;
const uint32_t kCertificateHeaderBytes = 8;   // dwLength, wRevision, wCertificateType
const uint16_t kRevision2 = 0x0200;          // the one revision of the entry in use
const uint16_t kPkcsSignedData = 2;
const uint8_t kDerSequence = 0x30;

// Reads exactly `count` bytes at `offset`.
bool ReadExactly(const sys::FileHold& file, uint64_t offset, void* buffer, int count) {
  return file.ReadAt(offset, buffer, count) == count;
}

uint32_t Little(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

// The security directory's file offset and size, from the program's headers.
bool SecurityDirectory(const sys::FileHold& file, uint32_t* offset, uint32_t* size) {
  uint8_t dos[64];
  if (!ReadExactly(file, 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
  uint64_t pe = Little(dos + kPeHeaderOffsetAt, 4);
  uint8_t headers[4 + kFileHeaderBytes + 2];
  if (!ReadExactly(file, pe, headers, sizeof headers) || Little(headers, 4) != 0x4550)
    return false;
  uint32_t optionalSize = Little(headers + 4 + kOptionalHeaderSizeAt, 2);
  uint64_t optional = pe + 4 + kFileHeaderBytes;
  uint32_t magic = Little(headers + 4 + kFileHeaderBytes, 2);
  // Where the count of directories stands; the directories follow it.
  uint32_t countAt = magic == kPe32Magic ? 92 : magic == kPe32PlusMagic ? 108 : 0;
  uint32_t entryAt = countAt + 4 + kSecurityDirectory * 8;
  if (countAt == 0 || optionalSize < entryAt + 8) return false;
  uint8_t count[4], entry[8];
  if (!ReadExactly(file, optional + countAt, count, 4) || Little(count, 4) <= kSecurityDirectory ||
      !ReadExactly(file, optional + entryAt, entry, 8))
    return false;
  *offset = Little(entry, 4);
  *size = Little(entry + 4, 4);
  return true;
}

// The length of the DER element at `at` (its tag and length bytes included), which must be a
// SEQUENCE in definite form; 0 when it is not one.
uint64_t DerSequenceLength(const sys::FileHold& file, uint64_t at) {
  uint8_t head[6];
  int got = file.ReadAt(at, head, sizeof head);
  if (got < 2 || head[0] != kDerSequence) return 0;
  if (head[1] < 0x80) return 2u + head[1];
  int lengthBytes = head[1] & 0x7F;
  if (lengthBytes == 0 || lengthBytes > 4 || got < 2 + lengthBytes) return 0;
  uint64_t length = 0;
  for (int i = 0; i < lengthBytes; ++i) length = (length << 8) | head[2 + i];
  return 2u + lengthBytes + length;
}

bool AllZero(const sys::FileHold& file, uint64_t at, uint64_t count) {
  uint8_t bytes[8];
  if (count > sizeof bytes) return false;
  if (count == 0) return true;
  if (!ReadExactly(file, at, bytes, static_cast<int>(count))) return false;
  for (uint64_t i = 0; i < count; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

uint64_t RoundedUpTo8(uint64_t n) { return (n + 7) & ~uint64_t(7); }

}  // namespace

bool HasOneExactCertificate(const sys::FileHold& file) {
  int64_t fileSize = file.Size();
  uint32_t offset = 0, size = 0;
  if (fileSize <= 0 || !SecurityDirectory(file, &offset, &size)) return false;
  if (offset == 0 || size < kCertificateHeaderBytes ||
      uint64_t(offset) + size != uint64_t(fileSize))
    return false;
  uint8_t header[kCertificateHeaderBytes];
  if (!ReadExactly(file, offset, header, sizeof header) || Little(header + 4, 2) != kRevision2 ||
      Little(header + 6, 2) != kPkcsSignedData)
    return false;
  uint64_t der = DerSequenceLength(file, offset + kCertificateHeaderBytes);
  if (der == 0) return false;
  uint64_t exact = kCertificateHeaderBytes + der;
  uint64_t length = Little(header, 4);
  // Signing tools write the length either exactly or with the rounding to 8 counted in.
  if (size != RoundedUpTo8(exact) || (length != exact && length != size)) return false;
  return AllZero(file, offset + exact, size - exact);
}
