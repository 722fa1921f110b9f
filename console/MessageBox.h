// The console's message boxes and its default error report. Tests install a hook that
// receives the texts instead of a modal box.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace vl::console {

void SetMessageHook(std::function<void(const QString&)> hook);
void ShowMessage(QWidget* parent, const QString& text);
// A Yes/No question with the question icon; true for Yes. Tests answer through the hook.
void SetQuestionHook(std::function<bool(const QString&)> hook);
bool AskYesNo(QWidget* parent, const QString& text, const QString& caption);

}  // namespace vl::console
