// A small file system of its own for a test that must see a disk run full: a tmpfs of the given
// size mounted on a fresh folder, unmounted when the test ends. Mounting needs root (or
// CAP_SYS_ADMIN); without it the object is empty and Why() says so, for the test's skip message.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace vl::test {

class SmallFileSystem {
 public:
  explicit SmallFileSystem(std::size_t bytes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  explicit operator bool() const { return mounted_; }
  const std::string& Why() const { return why_; }
  const std::filesystem::path& Path() const { return folder_.Path(); }

  // Fills what room is left with one file (returns its path); removing it makes room again.
  std::filesystem::path Fill() const;

 private:
  TempDir folder_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace vl::test
