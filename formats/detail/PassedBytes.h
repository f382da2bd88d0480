#pragma once
// A file's bytes in memory that a decoder gives back to the kernel as it passes them, so that
// the bytes of a large file are not held beside the whole picture they decode to. Only whole
// memory pages inside a passed run go back; they read as zeros afterwards. Should the decoder
// have to start over (a damaged strip hands the file to another reader), what was given back
// is read again from the file.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

class PassedBytes {
 public:
  // `bytes` are the file's from its start, as `stream`'s file holds them; with no bytes or no
  // stream nothing is ever given back.
  PassedBytes(std::span<std::uint8_t> bytes, std::FILE* stream);
  PassedBytes(const PassedBytes&) = delete;
  PassedBytes& operator=(const PassedBytes&) = delete;

  // The run of `size` bytes at `offset` will not be read again; a run that starts where the
  // last one ended frees the page the two share too. Safe from several threads.
  void Pass(std::uint64_t offset, std::uint64_t size);
  // Reads back every page given back; false when the file no longer gives them.
  [[nodiscard]] bool Restore();

 private:
  std::span<std::uint8_t> bytes_;
  std::FILE* stream_;
  std::mutex mutex_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> given_;  // offset and size of each run
  // The run of passes that follow each other in the file, as offsets, and the address up to
  // which its pages are given back.
  std::uint64_t runStart_ = 0, runEnd_ = 0, givenTo_ = 0;
};
