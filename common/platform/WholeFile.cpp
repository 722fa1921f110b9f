#include "common/platform/WholeFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/platform/UniqueFd.h"

namespace vl {

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, std::size_t limit,
                                         std::error_code& error) {
  error.clear();
  UniqueFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    error = {errno, std::generic_category()};
    return std::nullopt;
  }
  std::string bytes;
  char buffer[8192];
  for (;;) {
    ssize_t n = read(fd.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = {errno, std::generic_category()};
      return std::nullopt;
    }
    if (n == 0) return bytes;
    if (static_cast<std::size_t>(n) > limit - bytes.size()) {
      error = std::make_error_code(std::errc::file_too_large);
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

std::error_code AppendToFile(const std::filesystem::path& file, std::string_view bytes, mode_t mode) {
  UniqueFd fd(open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode));
  if (!fd) return {errno, std::generic_category()};
  for (;;) {
    ssize_t n = write(fd.Get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {errno, std::generic_category()};
    if (static_cast<std::size_t>(n) != bytes.size()) return std::make_error_code(std::errc::no_space_on_device);
    return {};
  }
}

std::optional<std::string> ReadFileStart(const std::filesystem::path& file, std::size_t max, std::error_code& error) {
  error.clear();
  UniqueFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    error = {errno, std::generic_category()};
    return std::nullopt;
  }
  std::string bytes(max, '\0');
  std::size_t got = 0;
  while (got < max) {
    ssize_t n = read(fd.Get(), bytes.data() + got, max - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = {errno, std::generic_category()};
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace vl
