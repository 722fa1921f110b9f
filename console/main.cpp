// VLConsole: the operator console. One instance per user; the connect dialog comes first.
#include <QApplication>
#include <QMessageBox>

#include "common/Names.h"
#include "common/platform/NamedMutex.h"
#include "console/MainWindow.h"
#include "console/core/ConsoleFiles.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  vl::NamedMutex instance(vl::names::kConsoleInstanceLock, vl::console::ConsoleDataFolder());
  if (!instance.TryLock(std::chrono::milliseconds(0))) {
    QMessageBox::information(nullptr, QStringLiteral("VLConsole"), QStringLiteral("Приложение уже запущено!"));
    return 0;
  }
  vl::console::MainWindow window;
  window.Dialog()->show();
  return app.exec();
}
