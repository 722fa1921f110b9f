// The launcher's tray icon and its menu `PopupMenu1`: `N1` "Открыть ", `N2` "Выход" (enabled
// only with service control), `N3` "Перезагрузка модулей"; a double click opens the console.
// The menu's slow commands run off the GUI thread, so the tray stays responsive while the
// service stops.
#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <atomic>
#include <stop_token>
#include <thread>
#include <vector>

#include "launcher/core/LauncherForm.h"

namespace vl::launcher {

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  explicit TrayIcon(TForm1& form);
  ~TrayIcon() override;

  // Shows the icon, trying again while no tray is there (600 times, 500 ms apart).
  void Add();

 private:
  bool TryShow();
  void OnActivated(QSystemTrayIcon::ActivationReason reason);
  void Exit();
  void Restart();
  // Runs slow work off the GUI thread; the destructor waits for it.
  template <class F>
  void RunAside(F work);

  TForm1& form_;
  QMenu PopupMenu1;
  QAction* N1;
  QAction* N2;
  QAction* N3;
  QSystemTrayIcon icon_;
  bool exitStarted_ = false;
  std::atomic<int> busy_{0};  // workers still running
  std::vector<std::jthread> workers_;
};

}  // namespace vl::launcher
