// VLConsole: the operator console. One instance per user; the connect dialog comes first.
#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>

#include <thread>

#include "common/Names.h"
#include "common/platform/NamedMutex.h"
#include "common/platform/StopSignals.h"
#include "console/MainWindow.h"
#include "console/core/ConsoleFiles.h"

int main(int argc, char** argv) {
  // A session's end or the launcher's restart asks with SIGTERM or SIGHUP: the console then
  // closes in order, so the copies of recordings in its private temporary folder go with it.
  vl::CatchStopSignals();
  QApplication app(argc, argv);
  std::thread([&app] {
    if (vl::WaitForCaughtStopSignal() > 0)
      QMetaObject::invokeMethod(&app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  }).detach();
  // One console per user: the lock lives in the user's own data folder.
  std::string folder = vl::console::ConsoleDataFolder();
  vl::NamedMutex instance(vl::names::kConsoleInstanceLock, folder.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(folder));
  if (!instance.TryLock(std::chrono::milliseconds(0)) && instance.Error() == std::errc::timed_out) {
    QMessageBox::information(nullptr, QStringLiteral("VLConsole"), QStringLiteral("Приложение уже запущено!"));
    return 0;
  }
  vl::console::MainWindow window;
  window.Dialog()->show();
  return app.exec();
}
