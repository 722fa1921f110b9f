// Uninstall: removes the chosen components of the installation it lies in.
//   Uninstall --remove [--server] [--console] [--progress]     (neither: both)
// --progress prints "progress N" lines (0..100) while it works, for the wizard's gauge.
#include <filesystem>
#include <iostream>
#include <string>

#include "setup/Uninstaller.h"

int main(int argc, char** argv) {
  vl::setup::UninstallOptions options;
  bool remove = false;
  bool progress = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--remove") remove = true;
    else if (a == "--server") options.server = true;
    else if (a == "--console") options.console = true;
    else if (a == "--progress") progress = true;
    else {
      remove = false;
      break;
    }
  }
  if (!remove) {
    std::cerr << "usage: " << argv[0] << " --remove [--server] [--console] [--progress]\n";
    return 2;
  }
  if (!options.server && !options.console) options.server = options.console = true;
  std::error_code ec;
  options.ownFolder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  if (ec) {
    std::cerr << "Uninstall: cannot find its own folder: " << ec.message() << "\n";
    return 1;
  }
  options.system = vl::setup::SystemPaths::FromEnvironment();
  const std::string why = vl::setup::Uninstall(options, [&](int value) {
    if (progress) std::cout << "progress " << value << std::endl;
  });
  if (!why.empty()) {
    std::cerr << "Uninstall: " << why << "\n";
    return 1;
  }
  std::cout << "Vocalon 6 is removed\n";
  return 0;
}
