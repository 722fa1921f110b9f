#include "console/MessageBox.h"

#include <QMessageBox>

namespace vl::console {
namespace {
std::function<void(const QString&)>& Hook() {
  static std::function<void(const QString&)> hook;
  return hook;
}
}  // namespace

void SetMessageHook(std::function<void(const QString&)> hook) { Hook() = std::move(hook); }

void ShowMessage(QWidget* parent, const QString& text) {
  if (Hook()) {
    Hook()(text);
    return;
  }
  QMessageBox::information(parent, QStringLiteral("VLConsole"), text);
}

}  // namespace vl::console
