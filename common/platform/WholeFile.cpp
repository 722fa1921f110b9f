#include "common/platform/WholeFile.h"

#include "common/platform/File.h"

namespace vl {

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, std::size_t limit,
                                         std::error_code& error) {
  File in = File::Open(file, FileAccess::Read, error);
  if (!in) return std::nullopt;
  std::string bytes;
  char buffer[8192];
  for (;;) {
    std::size_t got = 0;
    if ((error = in.Read(buffer, sizeof buffer, got))) return std::nullopt;
    if (got > limit - bytes.size()) {
      error = std::make_error_code(std::errc::file_too_large);
      return std::nullopt;
    }
    bytes.append(buffer, got);
    if (got < sizeof buffer) return bytes;
  }
}

std::error_code AppendToFile(const std::filesystem::path& file, std::string_view bytes, FileMode mode) {
  std::error_code error;
  File out = File::Open(file, FileAccess::Append, error, mode);
  if (!out) return error;
  return out.Write(bytes);
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, std::size_t limit) {
  std::error_code ignored;
  return ReadWholeFile(file, limit, ignored);
}

std::optional<std::string> ReadFileStart(const std::filesystem::path& file, std::size_t max, std::error_code& error) {
  File in = File::Open(file, FileAccess::Read, error);
  if (!in) return std::nullopt;
  std::string bytes(max, '\0');
  std::size_t got = 0;
  if ((error = in.Read(bytes.data(), bytes.size(), got))) return std::nullopt;
  bytes.resize(got);
  return bytes;
}

}  // namespace vl
