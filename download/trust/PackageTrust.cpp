/*
 * Decides whether a held file meets its pins. PassesPins tries the digest first and turns to the
 * signature only when that fails; either one is enough, and with both pins empty nothing passes.
 */
#include "download/trust/PackageTrust.h"

#include "download/trust/CertificateTable.h"
#include "download/trust/FileDigest.h"
#include "download/trust/Sha256.h"
#include "sys/Signature.h"

namespace {

bool DigestMatches(const PackagePins& pins, const sys::FileHold& file) {
  // An unreadable file gives an empty digest, which would equal an empty pin.
  return !pins.Sha256.empty() && FileSha256(file) == pins.Sha256;
}

// The table's shape is looked at before the system's check: a table that holds anything
// besides the one signature fails like a bad signature.
bool SignedByPinnedPublisher(const PackagePins& pins, const sys::FileHold& file,
                             const std::string& path) {
  std::string publicKey;
  return !pins.PublisherKeys.empty() && HasOneExactCertificate(file) &&
         sys::SignerPublicKey(file, path, &publicKey) &&
         KeyIsPinned(pins.PublisherKeys, Sha256::OfBytes(publicKey.data(), publicKey.size()));
}

}  // namespace

bool IsPinned(const PackagePins& pins) {
  return !pins.Sha256.empty() || !pins.PublisherKeys.empty();
}

bool PassesPins(const PackagePins& pins, const sys::FileHold& file, const std::string& path) {
  return file.Held() && (DigestMatches(pins, file) || SignedByPinnedPublisher(pins, file, path));
}

bool KeyIsPinned(const std::string& pins, const std::string& digest) {
  // An empty digest would match an empty list or the gap in "a,,b".
  if (digest.empty()) return false;
  size_t start = 0;
  for (;;) {
    size_t comma = pins.find(',', start);
    size_t end = comma == std::string::npos ? pins.size() : comma;
    // Whole entries are compared: in "ab,cd" the ranges are 0 to 2 and 3 to 5, so "a" matches
    // neither.
    if (pins.compare(start, end - start, digest) == 0) return true;
    if (comma == std::string::npos) return false;
    start = comma + 1;
  }
}
