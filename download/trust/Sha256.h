// SHA-256 of a byte stream, written out here so the engine needs no library for it. Used to
// check a downloaded file against its pinned digest before anything runs it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "sys/Files.h"

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t length);
  // Ends the stream and gives the digest as 64 lower-case hex digits. The object is then spent.
  std::string FinishHex();

  static std::string OfBytes(const void* data, size_t length);
  // The digest of a file's contents; empty when the file cannot be read.
  static std::string OfFile(const std::string& path);
  // The digest of a held file, read through its hold; empty when it cannot be read.
  static std::string OfHeld(const sys::FileHold& file);

 private:
  void Compress(const uint8_t block[64]);

  uint32_t State[8];
  uint8_t Block[64];
  size_t BlockUsed = 0;
  uint64_t TotalBytes = 0;
};
