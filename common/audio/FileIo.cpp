#include "common/audio/FileIo.h"

#include <cstdio>
#include <memory>
#include <string>

namespace vl::audio {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& file) {
  File f(std::fopen(file.c_str(), "rb"));
  if (!f) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  if (std::ferror(f.get())) return std::nullopt;
  return bytes;
}

bool WriteFileReplacing(const std::filesystem::path& file, std::span<const uint8_t> bytes) {
  std::string tempName = ".";
  tempName += file.filename().string();
  const std::filesystem::path temp = file.parent_path() / tempName;
  File f(std::fopen(temp.c_str(), "wb"));
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
  const bool closed = std::fclose(f.release()) == 0;
  std::error_code ec;
  if (!written || !closed) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  std::filesystem::rename(temp, file, ec);
  if (ec) std::filesystem::remove(temp, ec);
  return !ec;
}

}  // namespace vl::audio
