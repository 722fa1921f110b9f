// The console's windows and panels paint on white, whatever the desktop's theme.
#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace vl::console {

// The edge of a white dialog that opens over a white page.
inline const QColor kDialogEdge(127, 157, 185);

inline void SetWhiteBackground(QWidget* w) {
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, Qt::white);
  w->setPalette(pal);
}

}  // namespace vl::console
