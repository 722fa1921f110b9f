// The installer's payload: the files it installs, stacked behind its own executable image.
// Each chunk is the file's bytes followed by a 4-byte little-endian trailer holding the
// chunk's whole size (length + 4). Chunks are numbered from the end of the file: chunk 1 is the
// last, chunk kPayloadChunks starts right where the ELF image ends. There is no index, magic or
// checksum, so an installer is checked whole before anything is written: every trailer must
// fit inside the file, and the walk over all chunks must end exactly at the image's end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/FormatResult.h"
#include "common/platform/ReadOnlyFile.h"

namespace vl::setup {

// Where the ELF image of these bytes (its header, program and section tables) ends; the
// bytes must hold at least the ELF header and the tables it points at (the file's size).
FormatResult<std::uint64_t> ElfImageEnd(const ReadOnlyFile& file);

class Payload {
 public:
  // Opens an installer (the running one is /proc/self/exe) and checks its chunks.
  static FormatResult<Payload> Open(const std::filesystem::path& installer, int chunks);

  int Chunks() const { return static_cast<int>(offsets_.size()); }
  // The size of chunk n's data (1..Chunks()).
  std::uint64_t Size(int chunk) const { return sizes_[static_cast<std::size_t>(chunk - 1)]; }
  // Chunk n's bytes.
  std::error_code Read(int chunk, std::string& bytes) const;

 private:
  ReadOnlyFile file_;
  std::vector<std::uint64_t> offsets_, sizes_;  // index n - 1: where chunk n's data starts, its size
};

// Appends the chunks to an executable image: chunksHighestFirst[0] becomes the highest number,
// the last one chunk 1, as Payload reads them. An empty error_code on success.
std::error_code AppendPayload(const std::filesystem::path& installer,
                              const std::vector<std::string_view>& chunksHighestFirst);

}  // namespace vl::setup
