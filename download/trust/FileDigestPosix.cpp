/*
 * Takes the digest straight from Sha256, which reads through the hold.
 */
#include "download/trust/FileDigest.h"

#include "download/trust/Sha256.h"

std::string FileSha256(const sys::FileHold& file) { return Sha256::OfHeld(file); }
