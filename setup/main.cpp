// Setup: installs the whole system from the payload it carries. "--install" is the
// command-line mode (see setup/CommandLine.h).
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "setup/CommandLine.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args.front() == "--install") {
    args.erase(args.begin());
    // The running program's own file: the name or folder it was started under does not matter.
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return vl::setup::RunCommandLine(args, "/proc/self/exe", ec ? std::filesystem::path() : self.parent_path(),
                                     std::cin, std::cout, std::cerr);
  }
  std::cerr << "usage: " << argv[0]
            << " --install [--root DIR] [--server-only | --console-only] [--user NAME]...\n"
               "         [--password-file FILE | --password-stdin | --empty-password]\n";
  return 2;
}
