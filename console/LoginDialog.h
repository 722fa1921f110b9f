// The connect dialog (Form2): user name, password and server, remembered in the files user
// and host; its own texts come from conlan, the language of the last run.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace vl::console {

class LoginDialog : public QWidget {
  Q_OBJECT
 public:
  explicit LoginDialog(QWidget* parent = nullptr);

  QString loginLanguage = QStringLiteral("Русский");
  QString connectErrorText = QStringLiteral("Ошибка соединения.");
  QString loginRefusedText = QStringLiteral("Неправильное имя или пароль!");

  QLineEdit* userEdit() const { return edit1_; }
  QLineEdit* passwordEdit() const { return edit2_; }
  QLineEdit* hostEdit() const { return edit3_; }
  // Reads user, host and conlan (done when the dialog is shown).
  void LoadRemembered();
  // While a login waits for the server: the busy cursor, the connect button disabled and the
  // edits read-only, so the attempt's texts stay as sent; Enter starts nothing.
  void SetWaiting(bool waiting);
  bool Waiting() const { return waiting_; }

 signals:
  void LoginRequested();  // Button1 or Enter in an edit
  void ClosedBeforeLogin();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* label1_;
  QLabel* label2_;
  QLabel* label3_;
  QLineEdit* edit1_;
  QLineEdit* edit2_;
  QLineEdit* edit3_;
  QPushButton* button1_;
  bool waiting_ = false;
};

}  // namespace vl::console
