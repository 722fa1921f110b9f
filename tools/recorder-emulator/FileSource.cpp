#include "tools/recorder-emulator/FileSource.h"

#include <cerrno>
#include <cstring>

namespace vl::emu {

std::unique_ptr<FileSource> FileSource::Open(const std::filesystem::path& file, bool loop, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) {
    error = file.string() + ": is a folder";
    return nullptr;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<FileSource>(new FileSource(std::move(in), loop));
}

bool FileSource::Produce(std::size_t maxBytes, std::vector<std::uint8_t>& out) {
  std::size_t start = out.size();
  out.resize(start + maxBytes);
  std::size_t got = 0;
  while (got < maxBytes) {
    in_.read(reinterpret_cast<char*>(out.data() + start + got), static_cast<std::streamsize>(maxBytes - got));
    std::size_t n = static_cast<std::size_t>(in_.gcount());
    got += n;
    sawBytes_ |= n > 0;
    if (got == maxBytes) break;
    // End of file (or a read error): start over or end.
    if (in_.bad() || !loop_ || !sawBytes_) {
      out.resize(start + got);
      return false;
    }
    in_.clear();
    in_.seekg(0);
  }
  out.resize(start + got);
  // Tell the end as soon as it is reached, so a device that unplugs at the end does not wait a step.
  if (!loop_ && in_.peek() == std::char_traits<char>::eof()) return false;
  return true;
}

}  // namespace vl::emu
