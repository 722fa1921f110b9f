#include "setup/wizard/WizardParts.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace vl::setup::wizard {

QLabel* Title(const QString& text) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setBold(true);
  font.setPointSize(font.pointSize() + 2);
  label->setFont(font);
  return label;
}

QLabel* Picture() {
  QPixmap pixmap(150, 300);
  pixmap.fill(QColor(0x1f, 0x5f, 0xa8));
  QPainter p(&pixmap);
  p.setPen(Qt::white);
  QFont font = p.font();
  font.setPointSize(40);
  font.setBold(true);
  p.setFont(font);
  p.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("V6"));
  auto* label = new QLabel;
  label->setPixmap(pixmap);
  return label;
}

QWidget* MakePage(std::initializer_list<QWidget*> widgets, bool picture) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout;
  for (QWidget* w : widgets) column->addWidget(w);
  column->addStretch(1);
  if (!picture) {
    page->setLayout(column);
    return page;
  }
  auto* row = new QHBoxLayout(page);
  row->addWidget(Picture());
  row->addLayout(column, 1);
  return page;
}

void Name(std::initializer_list<std::pair<QWidget*, const char*>> widgets) {
  for (auto [w, name] : widgets) w->setObjectName(QString::fromLatin1(name));
}

void LayOut(QWidget* form, QWidget* pages, QPushButton* back, QPushButton* next, QPushButton* cancel) {
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(back);
  buttons->addWidget(next);
  buttons->addSpacing(12);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(form);
  layout->addWidget(pages, 1);
  layout->addLayout(buttons);
  form->setFixedSize(560, 400);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    form->move(screen->availableGeometry().center() - form->rect().center());
  for (auto [key, button] : {std::pair{Qt::Key_Return, next}, {Qt::Key_Enter, next}, {Qt::Key_Escape, cancel}})
    QObject::connect(new QShortcut(QKeySequence(key), form), &QShortcut::activated, form, [b = button] {
      if (b->isEnabled() && b->isVisible()) b->click();
    });
}

QLabel* ErrorLine() {
  auto* label = new QLabel;
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: #b00000"));
  return label;
}

}  // namespace vl::setup::wizard
