// The trust provider (wintrust.dll) and the certificate library (crypt32.dll) that the
// signature check (Signature.h) calls, taken at run time from the system folder, never from the
// program's folder: the program imports neither. Windows only.
#pragma once
#include "sys/SystemLibraryWin32.h"

namespace sys {

// Each loads its library and fills the functions the signature check calls; the outcome names
// what was missing. The program calls both at start-up; the check calls them itself when it
// runs without that start-up (the tests).
SystemLibrary LoadWinTrust();
SystemLibrary LoadCrypt32();

// The DLLs that the trust provider itself loads by bare name during a check: the image helpers
// that read the signed file (imagehlp, and dbghelp, which it imports) and the cryptographic
// service provider (rsaenh). Loaded from the system folder before the first check, so that the
// provider's own loads find them already in the process and never take a DLL of that name from
// the program's folder. Gives the first that is missing, or the last one, loaded.
SystemLibrary LoadTrustHelpers();

}  // namespace sys
