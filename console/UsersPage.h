// The users page of the main window: the grid User over the server's users with their
// rights, the users menu (add, delete, edit) for the administrator, and the user and
// password dialogs. Every change goes to the server as one request, off the window's thread,
// and is applied here only once that request is written; one change at a time.
#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QTableWidget>
#include <functional>
#include <string>
#include <vector>

#include "console/RequestRunner.h"
#include "console/UserDialogs.h"
#include "console/core/LoginReply.h"
#include "console/core/UserCommands.h"

namespace vl::console {

// What the page needs of its window.
struct UsersContext {
  std::function<std::string(int)> entry;  // language entry n
  std::function<bool()> isAdmin;
  std::function<std::string()> host;      // ServerHost
  RequestRunner* requests = nullptr;      // where the page's requests run
};

class UsersPage : public QObject {
  Q_OBJECT
 public:
  UsersPage(QWidget* window, UsersContext context);

  QTableWidget* Grid() const { return grid_; }
  QMenu* Menu() const { return menu_; }
  QAction* Action(const char* name) const;  // N3, N4, N5
  UserParamDialog* ParamDialog() const { return form6_; }
  PasswordDialog* ChangePassword() const { return form5_; }
  const UserList& List() const { return list_; }

  // The login's users; the grid gets one row per user.
  void Fill(const std::vector<UserRecord>& users);
  // The password typed at login, so the administrator's old password can be tested.
  void RememberPassword(const std::string& name, const std::string& password);
  void ApplyLanguage();

  // The menu on the grid's current row: add (N3), edit (N5), delete (N4).
  void AddUser();
  void EditUser();
  void DeleteUser();
  // Form6's OK and change button, Form5's OK.
  void AcceptUser();
  void OpenPasswordDialog();
  void AcceptPassword();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateMenu();
  void FillRow(int row, const UserForm& user);
  void SetCell(int row, int column, const std::string& text);
  std::string Cell(int row, int column) const;
  QString Text(int n) const { return QString::fromStdString(context_.entry(n)); }
  // Sends bytes; `sent` runs once they are written, a failure is shown over `parent`.
  // `button` (the dialog's OK) is disabled meanwhile.
  void Send(QWidget* parent, QPushButton* button, std::string bytes, std::function<void()> sent);

  UsersContext context_;
  QTableWidget* grid_;
  QMenu* menu_;
  UserParamDialog* form6_;
  PasswordDialog* form5_;
  UserList list_;
  int lastMouseY_ = 0;  // from the grid's top, header included
  bool sending_ = false;  // a change is on its way to the server
};

}  // namespace vl::console
