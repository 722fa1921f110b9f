// A label of the left menu: a click runs its action; linked labels show a hand and an underline.
#pragma once

#include <QLabel>
#include <QMouseEvent>

namespace vl::console {

class ClickLabel : public QLabel {
  Q_OBJECT
 public:
  ClickLabel(const QString& objectName, const QString& text, QWidget* parent, bool linked)
      : QLabel(text, parent) {
    setObjectName(objectName);
    if (linked) {
      setCursor(Qt::PointingHandCursor);
      QFont f = font();
      f.setUnderline(true);
      setFont(f);
    }
  }

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && isEnabled()) emit clicked();
    QLabel::mousePressEvent(event);
  }
};

}  // namespace vl::console
