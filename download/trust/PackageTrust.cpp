#include "download/trust/PackageTrust.h"

#include "download/trust/CertificateTable.h"
#include "download/trust/FileDigest.h"
#include "download/trust/Sha256.h"
#include "sys/Signature.h"

namespace {

bool DigestMatches(const DownloadItem& item) {
  return !item.ExpectedSha256.empty() && FileSha256(item.CheckedFile) == item.ExpectedSha256;
}

// The table's shape is looked at before the system's check: a table that holds anything
// besides the one signature fails like a bad signature.
bool SignedByPinnedPublisher(const DownloadItem& item) {
  std::string publicKey;
  return !item.PublisherKeys.empty() && HasOneExactCertificate(item.CheckedFile) &&
         sys::SignerPublicKey(item.CheckedFile, item.LocalPath, &publicKey) &&
         KeyIsPinned(item.PublisherKeys, Sha256::OfBytes(publicKey.data(), publicKey.size()));
}

}  // namespace

bool IsPinned(const DownloadItem& item) {
  return !item.ExpectedSha256.empty() || !item.PublisherKeys.empty();
}

bool PassesPins(const DownloadItem& item) {
  return item.CheckedFile.Held() && (DigestMatches(item) || SignedByPinnedPublisher(item));
}

bool KeyIsPinned(const std::string& pins, const std::string& digest) {
  if (digest.empty()) return false;
  size_t start = 0;
  for (;;) {
    size_t comma = pins.find(',', start);
    size_t end = comma == std::string::npos ? pins.size() : comma;
    if (pins.compare(start, end - start, digest) == 0) return true;
    if (comma == std::string::npos) return false;
    start = comma + 1;
  }
}
