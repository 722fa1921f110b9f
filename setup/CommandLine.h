// Setup's command-line mode: the wizard's plan without a window.
//   Setup --install [--root DIR] [--server-only | --console-only] [--user NAME]...
//         [--password-file FILE | --password-stdin | --empty-password]
// The password is the seed administrator's, needed only when the installation has no
// users-and-settings file yet; it is never taken from the command line itself, where every
// user of the machine could read it.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "setup/Installer.h"

namespace vl::setup {

struct CommandLine {
  InstallOptions options;
  enum class PasswordFrom { None, File, Stdin, Empty } passwordFrom = PasswordFrom::None;
  std::string passwordFile;
};

// The parsed arguments (after "--install"), or why they are wrong.
FormatResult<CommandLine> ParseCommandLine(const std::vector<std::string>& args);

// Reads the password as asked (its first line); nullopt with `error` set when it cannot.
std::optional<std::string> ReadPassword(const CommandLine& line, std::istream& in, std::string& error);

// Runs the command-line mode: the exit status; messages go to err. The payload is read from
// installerFile (the running program's /proc/self/exe); the manuals and announcements from
// installerFolder.
int RunCommandLine(const std::vector<std::string>& args, const std::filesystem::path& installerFile,
                   const std::filesystem::path& installerFolder, std::istream& in, std::ostream& out,
                   std::ostream& err);

}  // namespace vl::setup
