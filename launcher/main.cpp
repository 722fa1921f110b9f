// VLLauncher: the tray launcher and watchdog of the recording side. "/avto" as the first
// parameter is the start at logon.
#include <stdlib.h>

#include <QApplication>
#include <QMessageBox>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/Names.h"
#include "common/platform/NamedMutex.h"
#include "common/platform/Registry.h"
#include "common/platform/RootPath.h"
#include "launcher/TrayIcon.h"
#include "launcher/core/LauncherForm.h"

namespace fs = std::filesystem;

namespace {

void Tell(std::string_view text) {
  QMessageBox::information(nullptr, QStringLiteral("VLLauncher"),
                           QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// One launcher per user session, as the tray is: the lock lives in the user's runtime folder.
fs::path InstanceLockFolder() {
  if (const char* runtime = getenv("XDG_RUNTIME_DIR"); runtime && *runtime && fs::is_directory(runtime))
    return runtime;
  return vl::LockFolder();
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string_view> firstArg;
  if (argc > 1) firstArg = argv[1];
  if (!vl::launcher::LauncherShouldRun(firstArg, vl::Registry())) return 0;

  vl::NamedMutex instance(vl::names::kLauncherInstanceLock, InstanceLockFolder());
  const bool alone = instance.TryLock(std::chrono::milliseconds(0)) || instance.Error() != std::errc::timed_out;

  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  if (!alone) {
    Tell(vl::launcher::kAlreadyRunningText);
    return 0;
  }

  vl::launcher::LauncherOptions options;
  options.root = fs::path(vl::ExecutableFolder()).parent_path();
  vl::launcher::TForm1 form(std::move(options));
  vl::launcher::StartOutcome start = form.FormCreate(firstArg);
  if (!start.message.empty()) Tell(start.message);
  if (start.endNow) return 0;

  vl::launcher::TrayIcon tray(form);
  if (start.showIcon) tray.Add();
  return app.exec();
}
