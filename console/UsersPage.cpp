#include "console/UsersPage.h"

#include <algorithm>

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "common/FieldConnection.h"
#include "console/MessageBox.h"
#include "console/core/ConsoleRequests.h"
#include "console/core/LoginRules.h"
#include "console/core/ServerClient.h"
#include "console/core/WheelScroll.h"

namespace vl::console {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

constexpr int kColumns = 7;
constexpr int kHeaderHeight = 31;
// A double click this close to the grid's top (the header and the first line) opens nothing.
constexpr int kDoubleClickTop = 34;

}  // namespace

UsersPage::UsersPage(QWidget* window, UsersContext context) : QObject(window), context_(std::move(context)) {
  grid_ = new QTableWidget(0, kColumns, window);
  grid_->setObjectName("User");
  grid_->hide();
  grid_->verticalHeader()->hide();
  grid_->verticalHeader()->setDefaultSectionSize(19);
  grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid_->horizontalHeader()->setFixedHeight(kHeaderHeight);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid_->horizontalHeader()->setHighlightSections(false);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionMode(QAbstractItemView::NoSelection);
  grid_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  grid_->setStyleSheet("QTableWidget { background: white; gridline-color: rgb(222, 232, 232); }");
  grid_->setFont(QFont("Tahoma", 8));
  int widths[kColumns] = {85, 82, 48, 123, 125, 115, 115};
  for (int c = 0; c < kColumns; ++c) grid_->setColumnWidth(c, widths[c]);
  grid_->viewport()->installEventFilter(this);
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);

  menu_ = new QMenu(grid_);
  menu_->setObjectName("PopupMenu1");
  struct Item {
    const char* name;
    const char* text;
    void (UsersPage::*handler)();
  } items[] = {{"N3", "Добавить", &UsersPage::AddUser},
               {"N4", "Удалить", &UsersPage::DeleteUser},
               {"N5", "Изменить", &UsersPage::EditUser}};
  for (const Item& item : items) {
    QAction* action = menu_->addAction(QString::fromUtf8(item.text));
    action->setObjectName(item.name);
    action->setEnabled(false);
    connect(action, &QAction::triggered, this, item.handler);
  }
  connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    UpdateMenu();
    menu_->popup(grid_->viewport()->mapToGlobal(at));
  });

  form6_ = new UserParamDialog(window);
  form5_ = new PasswordDialog(window);
  connect(form6_->button1, &QPushButton::clicked, this, &UsersPage::AcceptUser);
  connect(form6_->button3, &QPushButton::clicked, this, &UsersPage::OpenPasswordDialog);
  connect(form5_->button1, &QPushButton::clicked, this, &UsersPage::AcceptPassword);
  ApplyLanguage();
}

QAction* UsersPage::Action(const char* name) const { return menu_->findChild<QAction*>(name); }

void UsersPage::SetCell(int row, int column, const std::string& text) {
  QTableWidgetItem* item = grid_->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    grid_->setItem(row, column, item);
  }
  item->setText(Q(text));
}

std::string UsersPage::Cell(int row, int column) const {
  QTableWidgetItem* item = grid_->item(row, column);
  return item ? S(item->text()) : std::string();
}

// Row 0 is the administrator's: it shows its name and description only.
void UsersPage::FillRow(int row, const UserForm& user) {
  SetCell(row, 0, user.name);
  SetCell(row, 6, user.description);
  if (row == 0) return;
  SetCell(row, 1, context_.entry(user.active ? 118 : 119));
  SetCell(row, 2, context_.entry(user.onlineListening ? 120 : 121));
  SetCell(row, 3, user.allowedLines);
  SetCell(row, 4, context_.entry(user.changeSettings ? 122 : 123));
  SetCell(row, 5, context_.entry(user.deleteRecords ? 124 : 125));
}

void UsersPage::Fill(const std::vector<UserRecord>& users) {
  list_.Reset(users);
  grid_->clearContents();
  grid_->setRowCount(static_cast<int>(list_.Size()));
  for (std::size_t i = 0; i < list_.Size(); ++i) FillRow(static_cast<int>(i), list_.Users()[i].form);
  if (grid_->rowCount() > 0) grid_->setCurrentCell(0, 0);
  bool admin = context_.isAdmin();
  for (const char* name : {"N3", "N4", "N5"}) Action(name)->setEnabled(admin);
}

void UsersPage::RememberPassword(const std::string& name, const std::string& password) {
  list_.RememberPassword(name, password);
}

void UsersPage::ApplyLanguage() {
  QStringList headers;
  for (int n = 58; n <= 64; ++n) headers << Text(n);
  grid_->setHorizontalHeaderLabels(headers);
  for (int row = 1; row < grid_->rowCount() && static_cast<std::size_t>(row) < list_.Size(); ++row)
    FillRow(row, list_.Users()[static_cast<std::size_t>(row)].form);
  Action("N3")->setText(Text(82));
  Action("N4")->setText(Text(83));
  Action("N5")->setText(Text(84));

  form6_->setWindowTitle(Text(117));
  QWidget* form6Controls[] = {form6_->label3,    form6_->label4,    form6_->button3, form6_->checkBox1,
                              form6_->checkBox2, form6_->checkBox3, form6_->checkBox4, form6_->label1,
                              form6_->label2,    form6_->button1,   form6_->button2};
  for (int i = 0; i < 11; ++i) form6Controls[i]->setProperty("text", Text(65 + i));
  form5_->setWindowTitle(Text(110));
  QWidget* form5Controls[] = {form5_->label1, form5_->label2, form5_->label3, form5_->button1, form5_->button2};
  for (int i = 0; i < 5; ++i) form5Controls[i]->setProperty("text", Text(111 + i));
}

void UsersPage::UpdateMenu() {
  bool admin = context_.isAdmin() && !sending_;
  Action("N3")->setEnabled(admin);
  Action("N5")->setEnabled(admin);
  Action("N4")->setEnabled(admin && grid_->currentRow() > 0);
}

void UsersPage::AddUser() {
  if (sending_ || !context_.isAdmin()) return;
  for (QLineEdit* edit : {form6_->edit1, form6_->edit2, form6_->edit3, form6_->edit4}) edit->clear();
  for (QWidget* w : std::initializer_list<QWidget*>{form6_->edit4, form6_->edit1, form6_->checkBox1,
                                                    form6_->checkBox2, form6_->checkBox3, form6_->checkBox4})
    w->setEnabled(true);
  form6_->button3->setEnabled(false);
  OpenCentred(form6_);
}

void UsersPage::EditUser() {
  int row = grid_->currentRow();
  if (sending_ || !context_.isAdmin() || row < 0 || static_cast<std::size_t>(row) >= list_.Size()) return;
  form6_->edit4->clear();
  form6_->edit4->setEnabled(false);
  form6_->button3->setEnabled(true);
  form6_->edit3->setText(Q(Cell(row, 0)));
  const UserForm& user = list_.Users()[static_cast<std::size_t>(row)].form;
  QCheckBox* boxes[] = {form6_->checkBox1, form6_->checkBox2, form6_->checkBox3, form6_->checkBox4};
  bool rights[] = {user.active, user.onlineListening, user.changeSettings, user.deleteRecords};
  for (int i = 0; i < 4; ++i) {
    boxes[i]->setChecked(row == 0 || rights[i]);
    boxes[i]->setEnabled(row != 0);
  }
  form6_->edit1->setText(row == 0 ? QString() : Q(Cell(row, 3)));
  form6_->edit1->setEnabled(row != 0);
  form6_->edit2->setText(Q(Cell(row, 6)));
  OpenCentred(form6_);
}

void UsersPage::Send(QWidget* parent, QPushButton* button, std::string bytes, std::function<void()> sent) {
  sending_ = true;
  if (button) button->setEnabled(false);
  context_.requests->Run(
      [host = context_.host(), bytes = std::move(bytes)](const SocketCancel& cancel) {
        SendRequest(host, bytes, kDefaultTimeout, &cancel);
      },
      [this, parent, button, sent = std::move(sent)](RequestOutcome<std::monostate> outcome) {
        sending_ = false;
        if (button) button->setEnabled(true);
        if (!outcome) ShowMessage(parent, Q(outcome.error));
        else sent();
      });
}

void UsersPage::AcceptUser() {
  if (sending_) return;
  bool adding = form6_->Adding();
  int row = grid_->currentRow();
  if (!adding && (row < 0 || static_cast<std::size_t>(row) >= list_.Size())) return;
  UserForm user;
  user.name = AsReceived(S(form6_->edit3->text()), kUserNameWidth);
  if (adding) user.password = AsReceived(S(form6_->edit4->text()), kUserPasswordWidth);
  user.active = form6_->checkBox1->isChecked();
  user.onlineListening = form6_->checkBox2->isChecked();
  user.changeSettings = form6_->checkBox3->isChecked();
  user.deleteRecords = form6_->checkBox4->isChecked();
  user.allowedLines = AsReceived(S(form6_->edit1->text()), kAllowedLinesWidth);
  user.description = AsReceived(S(form6_->edit2->text()), kUserDescriptionWidth);

  std::optional<std::size_t> editing;
  if (!adding) editing = static_cast<std::size_t>(row);
  switch (list_.CheckName(user.name, editing)) {
    case NameCheck::Taken:
      ShowMessage(form6_, Text(146));
      return;
    case NameCheck::Empty:
      ShowMessage(form6_, Text(147));
      return;
    case NameCheck::Ok:
      break;
  }
  std::string oldName = adding ? std::string() : list_.Users()[*editing].form.name;
  Send(form6_, form6_->button1, adding ? AddUserRequest(user) : EditUserRequest(oldName, user),
       [this, adding, row, editing, user] {
         int shown = row;
         if (adding) {
           list_.Add(user);
           shown = grid_->rowCount();
           grid_->setRowCount(shown + 1);
         } else {
           list_.Edit(*editing, user);
         }
         FillRow(shown, list_.Users()[static_cast<std::size_t>(shown)].form);
         form6_->accept();
       });
}

void UsersPage::OpenPasswordDialog() {
  if (!context_.isAdmin()) return;
  // Passwords typed for one user are not left in the dialog for the next.
  for (QLineEdit* edit : {form5_->edit1, form5_->edit2, form5_->edit3}) edit->clear();
  OpenCentred(form5_);
}

void UsersPage::AcceptPassword() {
  if (sending_) return;
  int row = grid_->currentRow();
  if (row < 0) return;
  std::string name = Cell(row, 0);
  std::string newPassword = S(form5_->edit2->text());
  switch (list_.CheckPasswordChange(name, S(form5_->edit1->text()), newPassword, S(form5_->edit3->text()))) {
    case PasswordCheck::NoUser:
      return;
    case PasswordCheck::WrongOld:
      ShowMessage(form5_, Text(142));
      return;
    case PasswordCheck::Unconfirmed:
      ShowMessage(form5_, Text(143));
      return;
    case PasswordCheck::Ok:
      break;
  }
  Send(form5_, form5_->button1, ChangePasswordRequest(name, AsReceived(newPassword, kUserPasswordWidth)),
       [this, name, newPassword] {
         list_.SetPassword(name, newPassword);
         for (QLineEdit* edit : {form5_->edit1, form5_->edit2, form5_->edit3}) edit->clear();
         form5_->accept();
       });
}

void UsersPage::DeleteUser() {
  int row = grid_->currentRow();
  if (sending_ || !context_.isAdmin() || row <= 0 || static_cast<std::size_t>(row) >= list_.Size()) return;
  std::string name = list_.Users()[static_cast<std::size_t>(row)].form.name;
  Send(grid_, nullptr, DeleteUserRequest(name), [this, row, name] {
    list_.Remove(name);
    grid_->removeRow(row);
  });
}

bool UsersPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched != grid_->viewport()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      lastMouseY_ = static_cast<QMouseEvent*>(event)->position().toPoint().y() + grid_->horizontalHeader()->height();
      return false;
    case QEvent::MouseButtonDblClick:
      // Qt delivers the second press as this event.
      lastMouseY_ = static_cast<QMouseEvent*>(event)->position().toPoint().y() + grid_->horizontalHeader()->height();
      if (lastMouseY_ > kDoubleClickTop) EditUser();
      return true;
    case QEvent::Wheel: {
      bool down = static_cast<QWheelEvent*>(event)->angleDelta().y() < 0;
      // Ten rows a step, as the records grid, never past the last page.
      int top = std::max(grid_->rowAt(0), 0);
      int visible = grid_->viewport()->height() / std::max(1, grid_->verticalHeader()->defaultSectionSize());
      grid_->verticalScrollBar()->setValue(WheelTopRow(grid_->rowCount(), top, visible, down));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vl::console
