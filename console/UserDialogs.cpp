#include "console/UserDialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vl::console {
namespace {

template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

QLineEdit* SecretEdit(QWidget* parent, const char* name) {
  auto* edit = Named(new QLineEdit(parent), name);
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}

}  // namespace

UserParamDialog::UserParamDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("Form6");
  setWindowTitle(QStringLiteral("Параметры пользователя"));
  setWindowModality(Qt::ApplicationModal);
  label3 = Named(new QLabel(QStringLiteral("Имя пользователя:"), this), "Label3");
  edit3 = Named(new QLineEdit(this), "Edit3");
  label4 = Named(new QLabel(QStringLiteral("Пароль:"), this), "Label4");
  edit4 = SecretEdit(this, "Edit4");
  button3 = Named(new QPushButton(QStringLiteral("Сменить"), this), "Button3");
  checkBox1 = Named(new QCheckBox(QStringLiteral("Активен"), this), "CheckBox1");
  checkBox2 = Named(new QCheckBox(QStringLiteral("Разрешить онлайн прослушивание"), this), "CheckBox2");
  checkBox3 = Named(new QCheckBox(QStringLiteral("Разрешить изменять настройки"), this), "CheckBox3");
  checkBox4 = Named(new QCheckBox(QStringLiteral("Разрешить удалять записи"), this), "CheckBox4");
  label1 = Named(new QLabel(QStringLiteral("Список разрешённых внутренних номеров:"), this), "Label1");
  edit1 = Named(new QLineEdit(this), "Edit1");
  label2 = Named(new QLabel(QStringLiteral("Описание пользователя:"), this), "Label2");
  edit2 = Named(new QLineEdit(this), "Edit2");
  button1 = Named(new QPushButton(QStringLiteral("OK"), this), "Button1");
  button2 = Named(new QPushButton(QStringLiteral("Отмена"), this), "Button2");

  auto* grid = new QGridLayout;
  grid->addWidget(label3, 0, 0);
  grid->addWidget(edit3, 0, 1, 1, 2);
  grid->addWidget(label4, 1, 0);
  grid->addWidget(edit4, 1, 1);
  grid->addWidget(button3, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(button1);
  buttons->addWidget(button2);
  auto* column = new QVBoxLayout(this);
  column->addLayout(grid);
  for (QWidget* w : std::initializer_list<QWidget*>{checkBox1, checkBox2, checkBox3, checkBox4, label1, edit1,
                                                    label2, edit2})
    column->addWidget(w);
  column->addLayout(buttons);
  connect(button2, &QPushButton::clicked, this, &QDialog::reject);
}

PasswordDialog::PasswordDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("Form5");
  setWindowTitle(QStringLiteral("Изменение пароля"));
  setWindowModality(Qt::ApplicationModal);
  label1 = Named(new QLabel(QStringLiteral("Старый пароль"), this), "Label1");
  edit1 = SecretEdit(this, "Edit1");
  label2 = Named(new QLabel(QStringLiteral("Новый пароль"), this), "Label2");
  edit2 = SecretEdit(this, "Edit2");
  label3 = Named(new QLabel(QStringLiteral("Подтверждение пароля"), this), "Label3");
  edit3 = SecretEdit(this, "Edit3");
  button1 = Named(new QPushButton(QStringLiteral("OK"), this), "Button1");
  button2 = Named(new QPushButton(QStringLiteral("Отмена"), this), "Button2");
  auto* grid = new QGridLayout(this);
  grid->addWidget(label1, 0, 0);
  grid->addWidget(edit1, 0, 1);
  grid->addWidget(label2, 1, 0);
  grid->addWidget(edit2, 1, 1);
  grid->addWidget(label3, 2, 0);
  grid->addWidget(edit3, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(button1);
  buttons->addWidget(button2);
  grid->addLayout(buttons, 3, 0, 1, 2);
  connect(button2, &QPushButton::clicked, this, &QDialog::reject);
}

void OpenCentred(QDialog* dialog) {
  dialog->adjustSize();
  if (QWidget* owner = dialog->parentWidget()) {
    QPoint centre = owner->window()->geometry().center();
    dialog->move(centre.x() - dialog->width() / 2, centre.y() - dialog->height() / 2);
  }
  dialog->open();
}

}  // namespace vl::console
