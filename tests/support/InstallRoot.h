// A fresh temporary install root per test: the program folders, private lock folder and
// registry file, and copies of the built programs (never run from the build tree, since
// VLService clears every other file from its own folder).
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "tests/support/BuildTree.h"

namespace vl::test {

class InstallRoot {
 public:
  InstallRoot();
  ~InstallRoot();
  InstallRoot(const InstallRoot&) = delete;
  InstallRoot& operator=(const InstallRoot&) = delete;

  const std::filesystem::path& Path() const { return root_; }
  std::filesystem::path operator/(std::string_view rel) const { return root_ / rel; }

  std::filesystem::path ServiceDir() const { return root_ / "VLService"; }
  std::filesystem::path ManagerDir() const { return root_ / "VLManager"; }
  std::filesystem::path ServerDir() const { return root_ / "VLHttpServer"; }
  std::filesystem::path ConsoleDir() const { return root_ / "VLConsole"; }
  std::filesystem::path TempDataDir() const { return ManagerDir() / "TempData"; }
  std::filesystem::path LockDir() const { return root_ / "locks"; }
  std::filesystem::path RegistryFile() const { return root_ / "registry.ini"; }

  // Copies a built program (its name without ".exe") into a folder of this root and
  // returns the copy's path. Fails the test when the program was not built.
  std::filesystem::path InstallProgram(std::string_view program, std::string_view folder);

  // Writes a file below the root, creating its folders.
  void WriteFile(std::string_view rel, std::string_view bytes) const;
  std::string ReadFile(std::string_view rel) const;

  // The environment entries that point a started program at this root's locks and registry.
  // Also set in this process while the root lives, so in-process code sees the same.
  void ExportEnvironment() const;

 private:
  std::filesystem::path root_;
};

// Reads a whole file; an empty string when it cannot be opened.
std::string ReadAll(const std::filesystem::path& file);

}  // namespace vl::test
