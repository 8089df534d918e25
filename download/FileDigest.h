// The SHA-256 of a file's contents as 64 lower-case hex digits, for the check of a downloaded
// file against its pinned digest; empty when the file cannot be read. On Windows the system's
// own provider computes it when there is one (it is faster than ours there); elsewhere, and
// as the fallback, our Sha256 does.
#pragma once
#include <string>

std::string FileSha256(const std::string& path);
