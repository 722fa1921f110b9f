// Setup: installs the whole system from the payload it carries. Without arguments, on a
// desktop, it runs the wizard (a program of its own: Setup itself needs no Qt); "--install"
// is the command-line mode (see setup/CommandLine.h).
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "setup/CommandLine.h"
#include "setup/WizardStart.h"

namespace {

void Usage(const char* self) {
  std::cerr << "usage: " << self
            << "                (the wizard, on a desktop)\n"
               "       "
            << self
            << " --install [--root DIR] [--server-only | --console-only] [--user NAME]...\n"
               "                [--password-file FILE | --password-stdin | --empty-password]\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The running program's own file: the name or folder it was started under does not matter.
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path folder = ec ? std::filesystem::path() : self.parent_path();
  if (!args.empty() && args.front() == "--install") {
    args.erase(args.begin());
    return vl::setup::RunCommandLine(args, "/proc/self/exe", folder, std::cin, std::cout, std::cerr);
  }
  if (!args.empty()) {
    Usage(argv[0]);
    return 2;
  }
  if (!vl::setup::DisplayAvailable()) {
    std::cerr << "Setup: there is no display for the wizard\n";
    Usage(argv[0]);
    return 2;
  }
  if (ec) {
    std::cerr << "Setup: cannot find its own file: " << ec.message() << "\n";
    return 1;
  }
  return vl::setup::RunWizard(self, std::cerr);
}
