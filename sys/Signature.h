// The publisher's signature on a held file: a valid Authenticode signature, checked through the
// handle that holds the file against writing, so that the file checked is the file later run.
#pragma once
#include <string>

#include "sys/Files.h"

namespace sys {

// False natively: only Windows checks Authenticode signatures, so there a package can be
// trusted by its digest alone.
bool SignatureCheckAvailable();

// When the held file carries a valid Authenticode signature (its contents match the signed
// hash, the signature verifies, and both the signer's digest and the signed digest of the
// contents are SHA-256 or stronger), gives the DER SubjectPublicKeyInfo of the certificate that
// signed it and true. False for an unsigned, altered or badly signed file, or when the check
// is not available.
bool SignerPublicKey(const FileHold& file, const std::string& path, std::string* publicKeyDer);

}  // namespace sys
