// Seeds an install root: the settings file with its one administrator, the empty device files
// and the registry values, each only where missing.
//   vl-seed-root <install root> [--qt-recorder SERIAL]...
// The registry file is $VOCALON_REGISTRY (or the system one). --qt-recorder names the four
// lines of an emulated QT recorder, so its calls are recorded at once.
#include <cstdio>
#include <string>
#include <vector>

#include "common/platform/FileModes.h"
#include "common/platform/Registry.h"
#include "tools/seed-root/SeedRoot.h"

int main(int argc, char** argv) {
  vl::RestrictFileCreationMask();
  std::string root;
  std::vector<std::string> recorders;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--qt-recorder" && i + 1 < argc) {
      recorders.push_back(argv[++i]);
    } else if (root.empty() && !arg.empty() && arg[0] != '-') {
      root = arg;
    } else {
      root.clear();
      break;
    }
  }
  if (root.empty()) {
    std::fprintf(stderr, "usage: %s <install root> [--qt-recorder SERIAL]...\n", argv[0]);
    return 2;
  }
  std::string error;
  bool ok = vl::seed::SeedInstallRoot(root, vl::Registry::DefaultFile(), error);
  for (std::size_t i = 0; ok && i < recorders.size(); ++i) ok = vl::seed::AddNamedQtRecorder(root, recorders[i], error);
  if (!ok) {
    std::fprintf(stderr, "vl-seed-root: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
