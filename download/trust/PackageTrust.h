// Whether a downloaded package may be run: its digest is pinned and matches, or a publisher key
// is pinned and the file carries a valid Authenticode signature whose signer's public key hashes
// to one of the pinned values (SHA-256 or stronger, in a certificate table that holds that one
// signature and nothing else). Digest and signature are checked through the hold on the file,
// so the file checked is the file run; natively there is no signature check, only the digest.
#pragma once
#include <string>

#include "sys/Files.h"

// What a package is pinned to: its SHA-256 (lower-case hex), and the SHA-256 digests of its
// publisher's public keys (comma-separated). Either may be empty.
struct PackagePins {
  std::string Sha256;
  std::string PublisherKeys;
};

// True when there is a digest or a publisher key to be checked against.
bool IsPinned(const PackagePins& pins);

// The check itself, on the file at path, held by file.
bool PassesPins(const PackagePins& pins, const sys::FileHold& file, const std::string& path);

// True when digest (lower-case hex) is one of the comma-separated values of pins.
bool KeyIsPinned(const std::string& pins, const std::string& digest);
