#include "download/FileDigest.h"

#include "download/Sha256.h"

std::string FileSha256(const std::string& path) { return Sha256::OfFile(path); }
