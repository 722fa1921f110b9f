// Whole files in and out, for the installer's tests (installers and programs are large).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "common/platform/WholeFile.h"

namespace vl::setup::test_files {

inline std::string Read(const std::filesystem::path& file) {
  std::error_code ec;
  return ReadWholeFile(file, std::size_t{1} << 31, ec).value_or("");
}

inline void Write(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vl::setup::test_files
