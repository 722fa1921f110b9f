// Setup: installs the whole system from the payload it carries. Without arguments it is the
// wizard; "--install" is the command-line mode (see setup/CommandLine.h).
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "setup/CommandLine.h"
#include "setup/InstallLayout.h"
#include "setup/wizard/InstallWizard.h"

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
    std::cerr << "usage: " << argv[0]
              << " [--install [--root DIR] [--server-only | --console-only] [--user NAME]...\n"
                 "         [--password-file FILE | --password-stdin | --empty-password]]\n";
    return 2;
  }
  QApplication app(argc, argv);
  auto payload = vl::setup::Payload::Open("/proc/self/exe", vl::setup::kPayloadChunks);
  if (!payload) {
    QMessageBox::critical(nullptr, QStringLiteral("Установка Vocalon 6.14"), QString::fromStdString(payload.error()));
    return 1;
  }
  vl::setup::InstallOptions options;
  options.system = vl::setup::SystemPaths::FromEnvironment();
  options.installerFolder = folder;
  vl::setup::InstallWizard wizard(*payload, options);
  wizard.show();
  return app.exec();
}
