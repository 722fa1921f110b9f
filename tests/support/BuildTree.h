// Where a test finds the built programs, its helper programs, the source tree and the folder
// for what a person looks at after a run. Each comes from the environment when set there,
// otherwise from where the test program lies (<build>/testbin); none is compiled in, so a
// clone in another folder compiles the tests to the same objects and reuses the compiler cache.
#pragma once

#include <filesystem>

namespace vl::test {

// <build>: the parent of the running test program's folder.
std::filesystem::path BuildDir();
// The built programs: $VOCALON_BIN_DIR, else <build>/bin.
std::filesystem::path BuiltProgramsDir();
// The helper programs built beside the tests: the running test program's own folder.
std::filesystem::path TestProgramsDir();
// The source tree: $VOCALON_SOURCE_DIR, else the one <build>/CMakeCache.txt names.
std::filesystem::path SourceDir();
// Screenshots and logs kept after a run: $VOCALON_TEST_OUTPUT_DIR, else <build>/test-output.
std::filesystem::path TestOutputDir();

}  // namespace vl::test
