#include "console/LoginDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

#include "common/Names.h"
#include "console/WhiteBackground.h"
#include "console/core/ConsoleFiles.h"
#include "console/core/LoginRules.h"

namespace vl::console {

LoginDialog::LoginDialog(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("Form2");
  setWindowTitle(QStringLiteral("Подключение к серверу"));
  setFixedSize(304, 199);
  SetWhiteBackground(this);
  QFont f("Tahoma", 8);
  f.setBold(true);
  setFont(f);

  auto* band = new QLabel(this);  // a blue band across the top as the dialog's picture
  band->setGeometry(0, 0, 304, 28);
  band->setStyleSheet("background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1d3f73, stop:1 #5b86c5);"
                      "color: white; padding-left: 12px;");
  band->setText(QStringLiteral("Vocalon"));

  label1_ = new QLabel(QStringLiteral("Имя пользователя:"), this);
  label1_->setObjectName("Label1");
  label1_->setGeometry(24, 38, 256, 16);
  edit1_ = new QLineEdit(QStringLiteral("Administrator"), this);
  edit1_->setObjectName("Edit1");
  edit1_->setGeometry(24, 55, 256, 21);
  label2_ = new QLabel(QStringLiteral("Пароль пользователя:"), this);
  label2_->setObjectName("Label2");
  label2_->setGeometry(24, 80, 256, 16);
  edit2_ = new QLineEdit(this);
  edit2_->setObjectName("Edit2");
  edit2_->setEchoMode(QLineEdit::Password);
  edit2_->setGeometry(24, 97, 256, 21);
  label3_ = new QLabel(QStringLiteral("Имя или IP адрес сервера:"), this);
  label3_->setObjectName("Label3");
  label3_->setGeometry(24, 122, 256, 16);
  edit3_ = new QLineEdit(QStringLiteral("localhost"), this);
  edit3_->setObjectName("Edit3");
  edit3_->setGeometry(24, 139, 256, 21);
  button1_ = new QPushButton(QStringLiteral("Подключиться"), this);
  button1_->setObjectName("Button1");
  button1_->setGeometry(84, 168, 136, 24);
  setTabOrder(edit1_, edit2_);
  setTabOrder(edit2_, edit3_);
  setTabOrder(edit3_, button1_);
  for (QLineEdit* e : {edit1_, edit2_, edit3_}) e->installEventFilter(this);
  connect(button1_, &QPushButton::clicked, this, &LoginDialog::LoginRequested);
}

void LoginDialog::LoadRemembered() {
  QString user = QString::fromStdString(Trimmed(ReadTypedText(names::kConsoleUserFile)));
  edit1_->setText(user.isEmpty() ? QStringLiteral("Administrator") : user);
  QString host = QString::fromStdString(Trimmed(ReadTypedText(names::kConsoleHostFile)));
  edit3_->setText(host.isEmpty() ? QStringLiteral("localhost") : host);
  auto conlan = ReadConlan();
  if (!conlan) {
    loginRefusedText = QStringLiteral("Неправильное имя или пароль!");
    connectErrorText = QStringLiteral("Ошибка соединения.");
    loginLanguage = QStringLiteral("Русский");
    return;
  }
  for (std::size_t i = 0; i < conlan->size(); ++i) {
    QString text = QString::fromStdString((*conlan)[i]);
    if (text.isEmpty()) continue;
    switch (i) {
      case 0: loginLanguage = text; break;
      case 1: setWindowTitle(text); break;
      case 2: label1_->setText(text); break;
      case 3: label2_->setText(text); break;
      case 4: label3_->setText(text); break;
      case 5: button1_->setText(text); break;
      case 6: connectErrorText = text; break;
      case 7: loginRefusedText = text; break;
    }
  }
}

void LoginDialog::SetWaiting(bool waiting) {
  waiting_ = waiting;
  button1_->setEnabled(!waiting);
  for (QLineEdit* e : {edit1_, edit2_, edit3_}) e->setReadOnly(waiting);
  if (waiting) setCursor(Qt::WaitCursor);
  else unsetCursor();
}

void LoginDialog::showEvent(QShowEvent* event) {
  LoadRemembered();
  QWidget::showEvent(event);
}

void LoginDialog::closeEvent(QCloseEvent* event) {
  emit ClosedBeforeLogin();
  QWidget::closeEvent(event);
}

bool LoginDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (!waiting_) emit LoginRequested();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vl::console
