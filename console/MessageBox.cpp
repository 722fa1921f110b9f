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

namespace {
std::function<bool(const QString&)>& QuestionHook() {
  static std::function<bool(const QString&)> hook;
  return hook;
}
}  // namespace

void SetQuestionHook(std::function<bool(const QString&)> hook) { QuestionHook() = std::move(hook); }

bool AskYesNo(QWidget* parent, const QString& text, const QString& caption) {
  if (QuestionHook()) return QuestionHook()(text);
  return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace vl::console
