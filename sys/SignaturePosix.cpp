// No Authenticode check outside Windows: nothing here is trusted by its signature.
#include "sys/Signature.h"

namespace sys {

bool SignatureCheckAvailable() { return false; }

bool SignerPublicKey(const FileHold&, const std::string&, std::string*) { return false; }

}  // namespace sys
