// The two user dialogs of the users page: the user parameters (Form6) and the password
// change (Form5). Both are made once with the window and keep their controls between
// uses; the page sets what each use needs and handles their OK buttons.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vl::console {

class UserParamDialog : public QDialog {
  Q_OBJECT
 public:
  explicit UserParamDialog(QWidget* parent);

  // Edit4 enabled means the dialog adds a user.
  bool Adding() const { return edit4->isEnabled(); }

  QLabel *label1, *label2, *label3, *label4;
  QLineEdit *edit1, *edit2, *edit3, *edit4;
  QCheckBox *checkBox1, *checkBox2, *checkBox3, *checkBox4;
  QPushButton *button1, *button2, *button3;
};

class PasswordDialog : public QDialog {
  Q_OBJECT
 public:
  explicit PasswordDialog(QWidget* parent);

  QLabel *label1, *label2, *label3;
  QLineEdit *edit1, *edit2, *edit3;
  QPushButton *button1, *button2;
};

// Shows a dialog modally without blocking the caller, centred on its parent window.
void OpenCentred(QDialog* dialog);

}  // namespace vl::console
