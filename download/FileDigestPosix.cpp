/*
 * Digests through Sha256 alone, passing even an unheld file on to it.
 */
#include "download/FileDigest.h"

#include "download/Sha256.h"

std::string FileSha256(const sys::FileHold& file) { return Sha256::OfHeld(file); }
