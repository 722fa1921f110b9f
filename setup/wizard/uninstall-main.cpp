// UninstallWizard: Uninstall's window, started from the menu. It lies in the install root
// beside Uninstall, which does the removal.
#include <QApplication>
#include <filesystem>
#include <iostream>

#include "setup/wizard/UninstallWizard.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    std::cerr << "UninstallWizard: cannot find its own folder: " << ec.message() << "\n";
    return 1;
  }
  vl::setup::UninstallWizard wizard(self.parent_path());
  int status = 1;  // closed before the removal: nothing removed
  QObject::connect(&wizard, &vl::setup::UninstallWizard::Finished, [&](bool removed) { status = removed ? 0 : 1; });
  wizard.show();
  app.exec();
  return status;
}
