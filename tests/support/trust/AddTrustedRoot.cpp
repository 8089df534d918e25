// add_trusted_root CA.der: adds a certificate authority to the machine's trusted roots. Run
// once when a test Wine prefix is made, so that every program in it trusts the test authority
// the test servers' certificates come from, as a user's system trusts the public ones.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: add_trusted_root CA.der\n");
    return 2;
  }
  std::vector<unsigned char> der;
  if (FILE* file = std::fopen(argv[1], "rb")) {
    unsigned char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) der.insert(der.end(), chunk, chunk + n);
    std::fclose(file);
  }
  if (der.empty()) {
    std::fprintf(stderr, "add_trusted_root: cannot read %s\n", argv[1]);
    return 1;
  }
  HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                  CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  if (!root) {
    std::fprintf(stderr, "add_trusted_root: no Root store (%lu)\n", GetLastError());
    return 1;
  }
  BOOL added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(),
                                                static_cast<DWORD>(der.size()),
                                                CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  DWORD error = GetLastError();
  CertCloseStore(root, 0);
  if (!added) {
    std::fprintf(stderr, "add_trusted_root: %s refused (%lu)\n", argv[1], error);
    return 1;
  }
  return 0;
}
