#include "setup/CommandLine.h"

#include <fstream>
#include <istream>
#include <ostream>

#include "common/Names.h"
#include "setup/InstallLayout.h"

namespace fs = std::filesystem;

namespace vl::setup {

FormatResult<CommandLine> ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  line.options.system = SystemPaths::FromEnvironment();
  auto value = [&](std::size_t& i) -> std::optional<std::string> {
    if (i + 1 >= args.size()) return std::nullopt;
    return args[++i];
  };
  auto setPassword = [&](CommandLine::PasswordFrom from) {
    if (line.passwordFrom != CommandLine::PasswordFrom::None) return false;
    line.passwordFrom = from;
    return true;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--root") {
      auto v = value(i);
      if (!v) return FormatError{"--root needs a folder"};
      line.options.root = *v;
    } else if (a == "--server-only") {
      line.options.console = false;
    } else if (a == "--console-only") {
      line.options.server = false;
    } else if (a == "--user") {
      auto v = value(i);
      if (!v || v->empty()) return FormatError{"--user needs a user name"};
      line.options.users.push_back(*v);
    } else if (a == "--password-file") {
      auto v = value(i);
      if (!v) return FormatError{"--password-file needs a file"};
      if (!setPassword(CommandLine::PasswordFrom::File)) return FormatError{"give the password one way only"};
      line.passwordFile = *v;
    } else if (a == "--password-stdin") {
      if (!setPassword(CommandLine::PasswordFrom::Stdin)) return FormatError{"give the password one way only"};
    } else if (a == "--empty-password") {
      if (!setPassword(CommandLine::PasswordFrom::Empty)) return FormatError{"give the password one way only"};
    } else {
      return FormatError{"unknown argument: " + a};
    }
  }
  if (!line.options.server && !line.options.console) return FormatError{"--server-only and --console-only exclude each other"};
  return line;
}

std::optional<std::string> ReadPassword(const CommandLine& line, std::istream& in, std::string& error) {
  std::string password;
  switch (line.passwordFrom) {
    case CommandLine::PasswordFrom::Empty:
      return std::string();
    case CommandLine::PasswordFrom::Stdin:
      std::getline(in, password);
      break;
    case CommandLine::PasswordFrom::File: {
      std::ifstream file(line.passwordFile);
      if (!file) {
        error = "cannot read " + line.passwordFile;
        return std::nullopt;
      }
      std::getline(file, password);
      break;
    }
    case CommandLine::PasswordFrom::None:
      error = "the administrator's password is needed: --password-file FILE, --password-stdin or --empty-password";
      return std::nullopt;
  }
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) {
    error = "the password read is empty; --empty-password asks for that";
    return std::nullopt;
  }
  return password;
}

int RunCommandLine(const std::vector<std::string>& args, const fs::path& installerFile, const fs::path& installerFolder,
                   std::istream& in, std::ostream& out, std::ostream& err) {
  auto line = ParseCommandLine(args);
  if (!line) {
    err << "Setup: " << line.error() << "\n";
    return 2;
  }
  // The installer is checked whole before anything is written.
  auto payload = Payload::Open(installerFile, kPayloadChunks);
  if (!payload) {
    err << "Setup: " << payload.error() << "\n";
    return 1;
  }
  InstallOptions& options = line->options;
  options.installerFolder = installerFolder;
  std::error_code ec;
  // A password only for a seed: an installation here or an older one elsewhere has its users.
  if (options.server && !fs::exists(options.root / names::kManagerFolder / names::kSettingsFile, ec) &&
      FindInstallation(options.system.registryFile, options.root).mode == 0) {
    std::string error;
    auto password = ReadPassword(*line, in, error);
    if (!password) {
      err << "Setup: " << error << "\n";
      return 2;
    }
    if (password->empty())
      err << "Setup: warning: the administrator \"Administrator\" gets an empty password; anyone who reaches the "
             "server can log in as administrator until one is set\n";
    options.adminPassword = *password;
  }
  std::string why = Install(options, *payload);
  if (!why.empty()) {
    err << "Setup: " << why << "\n";
    return 1;
  }
  out << "Vocalon 6 is installed in " << options.root.string() << "\n";
  return 0;
}

}  // namespace vl::setup
