// The SHA-256 of a held file's contents as 64 lower-case hex digits, for the check of a
// downloaded file against its pinned digest; empty when it is not held or cannot be read. It is
// read through the hold, never opened again by its path, so what is hashed is by construction
// the file that is held. On Windows the system's
// own provider computes it when there is one (it is faster than ours there); elsewhere, and
// as the fallback, our Sha256 does.
#pragma once
#include <string>

#include "sys/Files.h"

std::string FileSha256(const sys::FileHold& file);
