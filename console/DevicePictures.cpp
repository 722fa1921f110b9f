#include "console/DevicePictures.h"

#include <QPainter>

namespace vl::console {

QPoint LampCentre(int width, int lamp) { return QPoint(width - 12, 10 + lamp * 20); }

QPixmap DevicePicture(char family, int width, int height, const std::vector<bool>& online) {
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
  // A pale front panel: the block's controls are drawn on top of it.
  QRectF box(2, 2, width - 6, std::max(height - 4, 8));
  p.setPen(QPen(body, 1.5));
  p.setBrush(QColor::fromHsv(body.hue(), 25, 250));
  p.drawRoundedRect(box, 4, 4);
  p.setPen(Qt::NoPen);
  p.setBrush(body);
  p.drawRoundedRect(QRectF(box.left(), box.top(), 6, box.height()), 3, 3);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(11);
  p.setFont(f);
  p.setPen(body);
  if (height > 40) p.drawText(box.adjusted(0, 0, -18, -4).toRect(), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("KORVID ") + name);
  // One lamp per line, beside the rows the lines take in the grid.
  for (int i = 0; i < lamps; ++i) {
    const QPoint centre = LampCentre(width, i);
    if (centre.y() + 4 > height) break;
    const bool on = static_cast<std::size_t>(i) < online.size() && online[static_cast<std::size_t>(i)];
    p.setBrush(on ? kLampOn : kLampOff);
    p.drawEllipse(QPointF(centre), 3, 3);
  }
  return pixmap;
}

}  // namespace vl::console
