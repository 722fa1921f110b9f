#include "console/DevicePictures.h"

#include <QLinearGradient>
#include <QPainter>

namespace vl::console {

QPixmap DevicePicture(char family, int width, int height) {
  QPixmap pixmap(std::max(width, 1), std::max(height, 1));
  pixmap.fill(Qt::white);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QString name;
  QColor body;
  int lamps = 0;
  switch (family) {
    case 'T': name = "QT"; body = QColor(60, 90, 140); lamps = 4; break;
    case 'C': name = "QC"; body = QColor(70, 120, 80); lamps = 8; break;
    case 'B': name = "QB"; body = QColor(120, 70, 60); lamps = 30; break;
    case 'M': name = "QMS"; body = QColor(90, 90, 100); lamps = 40; break;
    case '7': name = "Q7Y"; body = QColor(130, 110, 50); lamps = 1; break;
    default: name = "?"; body = QColor(150, 150, 150); break;
  }
  QRectF box(3, 3, width - 20, std::max(height - 6, 8));
  QLinearGradient shade(box.topLeft(), box.bottomLeft());
  shade.setColorAt(0, body.lighter(140));
  shade.setColorAt(1, body);
  p.setPen(QPen(body.darker(150), 1.5));
  p.setBrush(shade);
  p.drawRoundedRect(box, 5, 5);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(std::clamp(height / 5, 9, 22));
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(box.adjusted(8, 0, 0, 0).toRect(), Qt::AlignLeft | (height > 60 ? Qt::AlignTop : Qt::AlignVCenter),
             QStringLiteral("KORVID ") + name);
  // One lamp per line, on the rows the lines take in the grid beside the picture.
  p.setPen(Qt::NoPen);
  for (int i = 0; i < lamps && height > 20; ++i) {
    int y = 10 + i * 20;
    if (y + 6 > height) break;
    p.setBrush(QColor(120, 230, 120));
    p.drawEllipse(QPointF(box.right() - 12, y), 3.5, 3.5);
  }
  return pixmap;
}

}  // namespace vl::console
