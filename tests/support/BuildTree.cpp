#include "tests/support/BuildTree.h"

#include <stdlib.h>

#include <fstream>
#include <string>

#include "common/platform/RootPath.h"

namespace fs = std::filesystem;

namespace vl::test {
namespace {

fs::path FromEnvironment(const char* name, const fs::path& fallback) {
  if (const char* value = getenv(name); value != nullptr && *value != '\0') return value;
  return fallback;
}

}  // namespace

fs::path BuildDir() { return TestProgramsDir().parent_path(); }

fs::path TestProgramsDir() { return ExecutableFolder(); }

fs::path BuiltProgramsDir() { return FromEnvironment("VOCALON_BIN_DIR", BuildDir() / "bin"); }

fs::path TestOutputDir() { return FromEnvironment("VOCALON_TEST_OUTPUT_DIR", BuildDir() / "test-output"); }

fs::path SourceDir() {
  if (const char* value = getenv("VOCALON_SOURCE_DIR"); value != nullptr && *value != '\0') return value;
  std::ifstream cache(BuildDir() / "CMakeCache.txt");
  const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  for (std::string line; std::getline(cache, line);)
    if (line.starts_with(key)) return line.substr(key.size());
  return {};
}

}  // namespace vl::test
