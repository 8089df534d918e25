// Whether a downloaded package may be run: its digest is pinned and matches, or a publisher key
// is pinned and the file carries a valid Authenticode signature whose signer's public key hashes
// to one of the pinned values (SHA-256 or stronger, in a certificate table that holds that one
// signature and nothing else). Digest and signature are checked through the hold on the file,
// so the file checked is the file run; natively there is no signature check, only the digest.
#pragma once
#include <string>

#include "download/DownloadItem.h"

// True when the item has a digest or a publisher key to be checked against.
bool IsPinned(const DownloadItem& item);

// The check itself, on the item's file at LocalPath, held by its CheckedFile.
bool PassesPins(const DownloadItem& item);

// True when digest (lower-case hex) is one of the comma-separated values of pins.
bool KeyIsPinned(const std::string& pins, const std::string& digest);
