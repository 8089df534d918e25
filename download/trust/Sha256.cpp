/*
 * Computes SHA-256 over bytes that arrive in pieces of any size. Update gathers them in Block and
 * passes each full 64 bytes to Compress, which folds them into State; FinishHex pads through the
 * same Update and prints State. The static helpers run a fresh object over memory, a path or a
 * hold, and a failed read gives an empty string, not the digest of a part.
 */
#include "download/trust/Sha256.h"

#include <cstdio>
#include <cstring>

#include "sys/Files.h"

namespace {

const uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
    0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
    0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
    0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
    0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
    0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

// n must be 1 to 31: a shift by 32 is undefined.
uint32_t RotateRight(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

Sha256::Sha256()
    : State{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab,
             0x5be0cd19} {}

void Sha256::Compress(const uint8_t block[64]) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    // Words are read high byte first, whatever the machine's own order: 61 62 63 80 becomes
    // 0x61626380.
    w[i] = (uint32_t(block[i * 4]) << 24) | (uint32_t(block[i * 4 + 1]) << 16) |
           (uint32_t(block[i * 4 + 2]) << 8) | uint32_t(block[i * 4 + 3]);
  }
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = State[0], b = State[1], c = State[2], d = State[3];
  uint32_t e = State[4], f = State[5], g = State[6], h = State[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
    uint32_t choice = (e & f) ^ (~e & g);
    uint32_t t1 = h + s1 + choice + kRoundConstants[i] + w[i];
    uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
    uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    uint32_t t2 = s0 + majority;
    // Moved from h down, so that each variable takes its neighbour's value from before this round.
    h = g; g = f; f = e; e = d + t1;
    d = c; c = b; b = a; a = t1 + t2;
  }
  State[0] += a; State[1] += b; State[2] += c; State[3] += d;
  State[4] += e; State[5] += f; State[6] += g; State[7] += h;
}

void Sha256::Update(const void* data, size_t length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  TotalBytes += length;
  while (length > 0) {
    // With 60 bytes held and 10 arriving, 4 complete the block and the other 6 open the next.
    size_t take = 64 - BlockUsed;
    if (take > length) take = length;
    memcpy(Block + BlockUsed, bytes, take);
    BlockUsed += take;
    bytes += take;
    length -= take;
    if (BlockUsed == 64) {
      Compress(Block);
      BlockUsed = 0;
    }
  }
}

std::string Sha256::FinishHex() {
  // Taken before the padding, which Update counts into TotalBytes too.
  uint64_t bitLength = TotalBytes * 8;
  const uint8_t pad = 0x80;
  Update(&pad, 1);
  // Zeros run up to byte 56, leaving 8 for the length. After 60 bytes of data the 0x80 makes 61,
  // so 3 zeros end that block and 56 more go into the next.
  const uint8_t zero = 0;
  while (BlockUsed != 56) Update(&zero, 1);
  uint8_t lengthBytes[8];
  for (int i = 0; i < 8; ++i) lengthBytes[i] = uint8_t(bitLength >> (56 - 8 * i));
  // These 8 bytes fill the block, so the last Compress runs here, before State is read.
  Update(lengthBytes, 8);

  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (uint32_t word : State) {
    for (int shift = 28; shift >= 0; shift -= 4) hex += kHex[(word >> shift) & 0xF];
  }
  return hex;
}

std::string Sha256::OfBytes(const void* data, size_t length) {
  Sha256 sha;
  sha.Update(data, length);
  return sha.FinishHex();
}

std::string Sha256::OfFile(const std::string& path) {
  FILE* file = sys::OpenFile(path, "rb");
  if (!file) return std::string();
  Sha256 sha;
  char buffer[16384];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) sha.Update(buffer, got);
  // fread gives 0 at the end and on an error alike; ferror tells them apart and needs the file
  // still open.
  bool failed = ferror(file) != 0;
  fclose(file);
  if (failed) return std::string();
  return sha.FinishHex();
}

std::string Sha256::OfHeld(const sys::FileHold& file) {
  if (!file.Held()) return std::string();
  Sha256 sha;
  char buffer[16384];
  uint64_t at = 0;
  int got;
  while ((got = file.ReadAt(at, buffer, sizeof buffer)) > 0) {
    sha.Update(buffer, static_cast<size_t>(got));
    at += static_cast<uint64_t>(got);
  }
  // Zero ended the loop at the end of the file, a negative count at a failed read.
  if (got < 0) return std::string();
  return sha.FinishHex();
}
