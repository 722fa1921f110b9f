// A file's bytes as the device's stream, once or over and over: a capture of a real recorder
// replayed, or bytes a test prepared.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tools/recorder-emulator/StreamSource.h"

namespace vl::emu {

class FileSource : public StreamSource {
 public:
  // nullptr with a reason when the file cannot be read.
  static std::unique_ptr<FileSource> Open(const std::filesystem::path& file, bool loop, std::string& error);

  bool Produce(std::size_t maxBytes, std::vector<std::uint8_t>& out) override;

 private:
  FileSource(std::ifstream in, bool loop) : in_(std::move(in)), loop_(loop) {}

  std::ifstream in_;
  bool loop_;
  bool sawBytes_ = false;  // an empty file ends even when looping
};

}  // namespace vl::emu
