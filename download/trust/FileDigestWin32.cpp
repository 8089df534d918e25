#include "download/trust/FileDigest.h"

#include <windows.h>

#include <vector>

#include "download/trust/Sha256.h"
#include "sys/Files.h"
#include "sys/SystemLibraryWin32.h"

namespace {

// The few BCrypt entry points used here, loaded from the system folder at run time (Windows
// before Vista has no bcrypt.dll). Handles are opaque; a negative status is a failure.
using Status = LONG;
using OpenAlgorithmProviderFn = Status(WINAPI*)(void**, const wchar_t*, const wchar_t*, ULONG);
using GetPropertyFn = Status(WINAPI*)(void*, const wchar_t*, BYTE*, ULONG, ULONG*, ULONG);
using CreateHashFn = Status(WINAPI*)(void*, void**, BYTE*, ULONG, BYTE*, ULONG, ULONG);
using HashDataFn = Status(WINAPI*)(void*, BYTE*, ULONG, ULONG);
using FinishHashFn = Status(WINAPI*)(void*, BYTE*, ULONG, ULONG);
using DestroyHashFn = Status(WINAPI*)(void*);
using CloseAlgorithmProviderFn = Status(WINAPI*)(void*, ULONG);

const size_t kDigestBytes = 32;
const size_t kReadBytes = 64 * 1024;

struct Bcrypt {
  OpenAlgorithmProviderFn open = nullptr;
  GetPropertyFn getProperty = nullptr;
  CreateHashFn createHash = nullptr;
  HashDataFn hashData = nullptr;
  FinishHashFn finishHash = nullptr;
  DestroyHashFn destroyHash = nullptr;
  CloseAlgorithmProviderFn close = nullptr;

  bool Complete() const {
    return open && getProperty && createHash && hashData && finishHash && destroyHash && close;
  }
};

const Bcrypt& LoadBcrypt() {
  static const Bcrypt bcrypt = [] {
    Bcrypt b;
    HMODULE library = sys::LoadSystemLibrary("bcrypt.dll");
    b.open = sys::SystemFunction<OpenAlgorithmProviderFn>(library, "BCryptOpenAlgorithmProvider");
    b.getProperty = sys::SystemFunction<GetPropertyFn>(library, "BCryptGetProperty");
    b.createHash = sys::SystemFunction<CreateHashFn>(library, "BCryptCreateHash");
    b.hashData = sys::SystemFunction<HashDataFn>(library, "BCryptHashData");
    b.finishHash = sys::SystemFunction<FinishHashFn>(library, "BCryptFinishHash");
    b.destroyHash = sys::SystemFunction<DestroyHashFn>(library, "BCryptDestroyHash");
    b.close = sys::SystemFunction<CloseAlgorithmProviderFn>(library, "BCryptCloseAlgorithmProvider");
    return b;
  }();
  return bcrypt;
}

std::string Hex(const BYTE* bytes, size_t count) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < count; ++i) {
    hex += kHex[bytes[i] >> 4];
    hex += kHex[bytes[i] & 0xF];
  }
  return hex;
}

// Hashes the held file with one BCrypt hash object; false when the provider fails (the caller
// then falls back to ours), with *readFailed set when the file itself could not be read.
bool HashWithProvider(const Bcrypt& b, void* algorithm, const sys::FileHold& file,
                      BYTE digest[kDigestBytes], bool* readFailed) {
  // Windows Vista wants the caller to provide the hash object's memory.
  ULONG objectBytes = 0, got = 0;
  if (b.getProperty(algorithm, L"ObjectLength", reinterpret_cast<BYTE*>(&objectBytes),
                    sizeof objectBytes, &got, 0) < 0)
    return false;
  std::vector<BYTE> object(objectBytes);
  void* hash = nullptr;
  if (b.createHash(algorithm, &hash, object.data(), objectBytes, nullptr, 0, 0) < 0) return false;
  std::vector<BYTE> buffer(kReadBytes);
  bool ok = true;
  uint64_t at = 0;
  int read = 0;
  while (ok && (read = file.ReadAt(at, buffer.data(), static_cast<int>(buffer.size()))) > 0) {
    ok = b.hashData(hash, buffer.data(), static_cast<ULONG>(read), 0) >= 0;
    at += static_cast<uint64_t>(read);
  }
  *readFailed = ok && read < 0;
  ok = ok && !*readFailed && b.finishHash(hash, digest, kDigestBytes, 0) >= 0;
  b.destroyHash(hash);
  return ok;
}

// The digest through BCrypt; false when BCrypt is missing or fails.
bool ProviderSha256(const sys::FileHold& file, std::string* hex) {
  const Bcrypt& b = LoadBcrypt();
  if (!b.Complete()) return false;
  void* algorithm = nullptr;
  if (b.open(&algorithm, L"SHA256", nullptr, 0) < 0) return false;
  bool done = false;
  BYTE digest[kDigestBytes];
  bool readFailed = false;
  if (HashWithProvider(b, algorithm, file, digest, &readFailed)) {
    *hex = Hex(digest, kDigestBytes);
    done = true;
  } else if (readFailed) {
    hex->clear();  // an unreadable file has no digest, whoever computes it
    done = true;
  }
  b.close(algorithm, 0);
  return done;
}

}  // namespace

std::string FileSha256(const sys::FileHold& file) {
  if (!file.Held()) return std::string();
  std::string hex;
  if (ProviderSha256(file, &hex)) return hex;
  return Sha256::OfHeld(file);
}
