// Every test program runs with a home of its own. Before main() starts, HOME and the XDG user
// folders (data, config, cache, state, runtime) point into a fresh temporary folder, which is
// removed at exit; the programs a test starts inherit them. So no test reads or writes the
// files of whoever runs the suite: the console's remembered user, server and language among
// them. scripts/test checks that the suite left the home it was given untouched.
//
// Linked into every test program by vocalon_testsupport (as objects, so that the set-up runs
// even where a test calls nothing of it).
#pragma once

#include <filesystem>

namespace vl::test {

// The test program's home: HOME; $XDG_DATA_HOME is <home>/.local/share, and so on.
const std::filesystem::path& TestHome();
// Empties the home and makes its folders again, for a test that wants a clean start.
void ResetTestHome();

}  // namespace vl::test
