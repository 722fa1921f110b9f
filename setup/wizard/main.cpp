// SetupWizard: Setup's window. Setup writes it from its payload and starts it with the
// installer's path: SetupWizard --installer FILE. The install runs here, with the same plan
// as the command line.
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <iostream>

#include "setup/InstallLayout.h"
#include "setup/wizard/InstallWizard.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() != 3 || args[1] != QStringLiteral("--installer")) {
    std::cerr << "SetupWizard is started by Setup: run the installer SetupVocalon\n";
    return 2;
  }
  const std::filesystem::path installer = args[2].toStdString();
  auto payload = vl::setup::Payload::Open(installer, vl::setup::kPayloadChunks);
  if (!payload) {
    QMessageBox::critical(nullptr, vl::setup::InstallWizard::Caption(), QString::fromStdString(payload.error()));
    return 1;
  }
  vl::setup::InstallOptions options;
  options.system = vl::setup::SystemPaths::FromEnvironment();
  options.installerFolder = installer.parent_path();
  vl::setup::InstallWizard wizard(*payload, options);
  int status = 1;  // closed before the install: nothing installed
  QObject::connect(&wizard, &vl::setup::InstallWizard::Finished, [&](bool installed) { status = installed ? 0 : 1; });
  wizard.show();
  app.exec();
  return status;
}
