#include "common/platform/ReadOnlyFile.h"

namespace vl {

std::error_code ReadOnlyFile::Open(const std::filesystem::path& file) {
  std::error_code error;
  file_ = File::Open(file, FileAccess::Read, error);
  if (!file_) return error;
  FileStatus status;
  if ((error = file_.Status(status))) return error;
  if (!status.regular) return std::make_error_code(std::errc::invalid_argument);
  size_ = status.size;
  return {};
}

std::error_code ReadOnlyFile::ReadAt(std::uint64_t offset, std::size_t n, std::string& out) const {
  if (offset > size_ || n > size_ - offset) return std::make_error_code(std::errc::invalid_seek);
  out.resize(n);
  return file_.ReadExactAt(offset, out.data(), n);
}

}  // namespace vl
