#include "setup/Payload.h"

#include <algorithm>
#include <limits>

#include "common/ByteCoding.h"
#include "common/platform/File.h"

namespace vl::setup {
namespace {

FormatError Damaged(const std::string& why) { return FormatError{"the installer is damaged: " + why}; }

std::uint64_t DecodeLe64(const void* src) {
  const auto* p = static_cast<const char*>(src);
  return std::uint64_t{DecodeLe32(p)} | std::uint64_t{DecodeLe32(p + 4)} << 32;
}

}  // namespace

FormatResult<std::uint64_t> ElfImageEnd(const ReadOnlyFile& file) {
  std::string h;
  if (file.ReadAt(0, 64, h)) return Damaged("no executable header");
  if (h.compare(0, 4, "\x7f" "ELF") != 0 || h[4] != 2 || h[5] != 1)
    return Damaged("not a 64-bit little-endian executable");
  const std::uint64_t phoff = DecodeLe64(&h[0x20]), shoff = DecodeLe64(&h[0x28]);
  const std::uint16_t phentsize = DecodeLe16(&h[0x36]), phnum = DecodeLe16(&h[0x38]);
  const std::uint16_t shentsize = DecodeLe16(&h[0x3a]), shnum = DecodeLe16(&h[0x3c]);
  const std::uint64_t size = file.Size();
  std::uint64_t end = 64;
  auto inside = [&](std::uint64_t offset, std::uint64_t bytes) {
    if (offset > size || bytes > size - offset) return false;
    end = std::max(end, offset + bytes);
    return true;
  };
  if (!inside(phoff, std::uint64_t{phentsize} * phnum) || !inside(shoff, std::uint64_t{shentsize} * shnum))
    return Damaged("executable tables outside the file");
  // The segments' contents; the sections lie within them or before the section table.
  for (std::uint16_t i = 0; i < phnum; ++i) {
    std::string ph;
    if (phentsize < 40 || file.ReadAt(phoff + std::uint64_t{i} * phentsize, 40, ph))
      return Damaged("short program header");
    if (!inside(DecodeLe64(&ph[8]), DecodeLe64(&ph[32]))) return Damaged("a segment outside the file");
  }
  return end;
}

FormatResult<Payload> Payload::Open(const std::filesystem::path& installer, int chunks) {
  Payload payload;
  if (std::error_code ec = payload.file_.Open(installer))
    return FormatError{installer.string() + ": " + ec.message()};
  auto imageEnd = ElfImageEnd(payload.file_);
  if (!imageEnd) return FormatError{imageEnd.error()};
  const std::uint64_t size = payload.file_.Size();
  std::uint64_t end = size;  // where the chunk being read ends
  payload.offsets_.resize(static_cast<std::size_t>(chunks));
  payload.sizes_.resize(static_cast<std::size_t>(chunks));
  for (int n = 1; n <= chunks; ++n) {
    std::string trailer;
    if (end < *imageEnd + 4 || payload.file_.ReadAt(end - 4, 4, trailer))
      return Damaged("chunk " + std::to_string(n) + " has no trailer");
    const std::uint32_t whole = DecodeLe32(trailer.data());
    if (whole < 4 || whole > end - *imageEnd)
      return Damaged("chunk " + std::to_string(n) + " claims " + std::to_string(whole) + " bytes");
    payload.offsets_[static_cast<std::size_t>(n - 1)] = end - whole;
    payload.sizes_[static_cast<std::size_t>(n - 1)] = whole - 4;
    end -= whole;
  }
  if (end != *imageEnd)
    return Damaged(std::to_string(end - *imageEnd) + " bytes between the program and its first chunk");
  return payload;
}

std::error_code Payload::Read(int chunk, std::string& bytes) const {
  if (chunk < 1 || chunk > Chunks()) return std::make_error_code(std::errc::invalid_argument);
  const auto i = static_cast<std::size_t>(chunk - 1);
  return file_.ReadAt(offsets_[i], static_cast<std::size_t>(sizes_[i]), bytes);
}

std::error_code AppendPayload(const std::filesystem::path& installer,
                              const std::vector<std::string_view>& chunksHighestFirst) {
  std::error_code ec;
  File file = File::Open(installer, FileAccess::Update, ec);
  if (!file) return ec;
  if ((ec = file.SeekToEnd())) return ec;
  for (std::string_view chunk : chunksHighestFirst) {
    if (chunk.size() > std::numeric_limits<std::uint32_t>::max() - 4)
      return std::make_error_code(std::errc::file_too_large);
    char trailer[4];
    EncodeLe32(trailer, static_cast<std::uint32_t>(chunk.size() + 4));
    if ((ec = file.Write(chunk)) || (ec = file.Write(std::string_view(trailer, 4)))) return ec;
  }
  return file.Sync();
}

}  // namespace vl::setup
