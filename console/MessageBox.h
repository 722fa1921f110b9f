// The console's message boxes and its default error report. Tests install a hook that
// receives the texts instead of a modal box.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace vl::console {

void SetMessageHook(std::function<void(const QString&)> hook);
void ShowMessage(QWidget* parent, const QString& text);

}  // namespace vl::console
