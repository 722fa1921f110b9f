#include "common/platform/ServiceFiles.h"

#include "common/platform/ExchangeFile.h"
#include "common/platform/WholeFile.h"

namespace vl::service_files {

std::optional<std::string> Read(const std::filesystem::path& file, size_t limit) {
  std::error_code ignored;
  return ReadWholeFile(file, limit, ignored);
}

bool WriteAtomically(const std::filesystem::path& file, std::string_view bytes, mode_t mode) {
  return !WriteExchangeFile(file, bytes, {.mode = mode, .sync = true});
}

}  // namespace vl::service_files
