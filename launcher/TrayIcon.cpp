#include "launcher/TrayIcon.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>

namespace vl::launcher {
namespace {

// A white "V" on a blue disc.
QIcon LauncherIcon() {
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1f, 0x5f, 0xa8));
  p.drawEllipse(2, 2, 60, 60);
  p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPoint v[] = {{18, 18}, {32, 46}, {46, 18}};
  p.drawPolyline(v, 3);
  return QIcon(pixmap);
}

}  // namespace

TrayIcon::TrayIcon(TForm1& form) : form_(form), icon_(LauncherIcon()) {
  PopupMenu1.setObjectName(QStringLiteral("PopupMenu1"));
  N1 = PopupMenu1.addAction(QStringLiteral("Открыть "));
  N2 = PopupMenu1.addAction(QStringLiteral("Выход"));
  N3 = PopupMenu1.addAction(QStringLiteral("Перезагрузка модулей"));
  N1->setObjectName(QStringLiteral("N1"));
  N2->setObjectName(QStringLiteral("N2"));
  N3->setObjectName(QStringLiteral("N3"));
  // Without service control the exit could stop nothing.
  N2->setEnabled(form_.ScmUsable());
  icon_.setToolTip(QStringLiteral("VLService"));
  icon_.setContextMenu(&PopupMenu1);

  connect(N1, &QAction::triggered, this, [this] {
    if (!form_.Exiting()) form_.N1Click();
  });
  connect(N2, &QAction::triggered, this, &TrayIcon::Exit);
  connect(N3, &QAction::triggered, this, &TrayIcon::Restart);
  connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::OnActivated);
}

TrayIcon::~TrayIcon() {
  for (auto& w : workers_) w.request_stop();
  // A worker may be waiting for this thread (the icon's attempts, the exit hiding it).
  while (busy_.load() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  workers_.clear();
}

template <class F>
void TrayIcon::RunAside(F work) {
  ++busy_;
  workers_.emplace_back([this, work = std::move(work)](std::stop_token stop) mutable {
    work(stop);
    --busy_;
  });
}

// On the GUI thread, called by the attempts of TForm1::AddTrayIcon.
bool TrayIcon::TryShow() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
  icon_.show();
  return icon_.isVisible();
}

void TrayIcon::Add() {
  RunAside([this](std::stop_token stop) {
    form_.AddTrayIcon(
        [this] {
          bool shown = false;
          QMetaObject::invokeMethod(this, [this, &shown] { shown = TryShow(); }, Qt::BlockingQueuedConnection);
          return shown;
        },
        stop);
  });
}

void TrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
  if (form_.Exiting()) return;
  if (reason == QSystemTrayIcon::DoubleClick) form_.N1Click();
}

void TrayIcon::Exit() {
  if (exitStarted_ || form_.Exiting()) return;
  exitStarted_ = true;
  RunAside([this](std::stop_token) {
    form_.N2Click([this] { QMetaObject::invokeMethod(this, [this] { icon_.hide(); }, Qt::BlockingQueuedConnection); });
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
  });
}

void TrayIcon::Restart() {
  if (form_.Exiting()) return;
  RunAside([this](std::stop_token) { form_.N3Click(); });
}

}  // namespace vl::launcher
