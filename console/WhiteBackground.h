// The console's windows and panels paint on white, whatever the desktop's theme.
#pragma once

#include <QPalette>
#include <QWidget>

namespace vl::console {

inline void SetWhiteBackground(QWidget* w) {
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, Qt::white);
  w->setPalette(pal);
}

}  // namespace vl::console
