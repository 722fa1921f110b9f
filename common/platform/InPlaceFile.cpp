#include "common/platform/InPlaceFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vl {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

}  // namespace

InPlaceFile InPlaceFile::Create(const std::filesystem::path& path, std::error_code& error) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660));
  error = fd ? std::error_code() : LastError();
  return InPlaceFile(std::move(fd));
}

InPlaceFile InPlaceFile::OpenForUpdate(const std::filesystem::path& path, std::error_code& error) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  error = fd ? std::error_code() : LastError();
  return InPlaceFile(std::move(fd));
}

std::error_code InPlaceFile::WriteAt(std::uint64_t position, std::span<const std::uint8_t> bytes) {
  if (!fd_) return std::make_error_code(std::errc::bad_file_descriptor);
  while (!bytes.empty()) {
    ssize_t n = ::pwrite(fd_.Get(), bytes.data(), bytes.size(), static_cast<off_t>(position));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) return std::make_error_code(std::errc::io_error);
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    position += static_cast<std::uint64_t>(n);
  }
  return {};
}

std::error_code InPlaceFile::Append(std::span<const std::uint8_t> bytes) {
  if (!fd_) return std::make_error_code(std::errc::bad_file_descriptor);
  off_t end = ::lseek(fd_.Get(), 0, SEEK_END);
  if (end < 0) return LastError();
  return WriteAt(static_cast<std::uint64_t>(end), bytes);
}

}  // namespace vl
