#include "tests/support/InstallRoot.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vl::test {

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

InstallRoot::InstallRoot() {
  std::string tmpl = (fs::temp_directory_path() / "vocalon-root-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  root_ = tmpl;
  for (auto dir : {"VLService", "VLManager", "VLManager/TempData", "VLManager/VoiceData",
                   "VLHttpServer", "VLConsole", "locks"})
    fs::create_directories(root_ / dir);
  ExportEnvironment();
}

InstallRoot::~InstallRoot() {
  std::error_code ec;
  if (!getenv("VOCALON_KEEP_ROOT")) fs::remove_all(root_, ec);
}

fs::path InstallRoot::InstallProgram(std::string_view program, std::string_view folder) {
  fs::path from = BuiltProgramsDir() / program;
  fs::path to = root_ / folder / program;
  fs::create_directories(to.parent_path());
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  EXPECT_FALSE(ec) << "cannot install " << from << ": " << ec.message();
  return to;
}

void InstallRoot::WriteFile(std::string_view rel, std::string_view bytes) const {
  fs::path p = root_ / rel;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string InstallRoot::ReadFile(std::string_view rel) const { return ReadAll(root_ / rel); }

void InstallRoot::ExportEnvironment() const {
  setenv("VOCALON_LOCK_DIR", LockDir().c_str(), 1);
  setenv("VOCALON_REGISTRY", RegistryFile().c_str(), 1);
}

}  // namespace vl::test
