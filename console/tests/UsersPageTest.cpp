// The users page against the real VLHttp on loopback: every dialog's change must reach the
// server's users file, and a refused one must change nothing on either side.
#include <QCheckBox>
#include <QLineEdit>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "common/Password.h"
#include "common/SettingsFile.h"
#include "common/SettingsScramble.h"
#include "common/platform/Process.h"
#include "common/platform/Socket.h"
#include "console/MainWindow.h"
#include "console/MessageBox.h"
#include "console/core/ConsoleRequests.h"
#include "console/core/ServerClient.h"
#include "server/LanguageDb.h"
#include "console/tests/WindowFixture.h"
#include "tests/support/InstallRoot.h"

using namespace vl::console;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

vl::UserData User(const std::string& name, const std::string& password, bool active, bool listen, bool settings,
                  bool del, const std::string& lines, const std::string& description) {
  vl::UserData u;
  u.UserName = name;
  u.Password = vl::HashPassword(password).value();
  u.AllowedLines = lines;
  u.Description = description;
  u.Active = active;
  u.OnlineListening = listen;
  u.ChangeSettings = settings;
  u.DeleteRecords = del;
  return u;
}

// "Иван" and "Пётр" as the server holds them (CP1251).
const std::string kIvan = "\xC8\xE2\xE0\xED";
const std::string kPetr = "\xCF\xB8\xF2\xF0";

}  // namespace

class UsersPageTest : public QObject {
  Q_OBJECT

  std::unique_ptr<vl::test::InstallRoot> root_;
  vl::ProcessHandle server_;
  std::unique_ptr<MainWindow> window_;
  QStringList messages_;

  UsersPage* Page() { return window_->UsersOfPage(); }
  UserParamDialog* Form6() { return Page()->ParamDialog(); }
  PasswordDialog* Form5() { return Page()->ChangePassword(); }
  QString Cell(int row, int column) {
    QTableWidgetItem* item = Page()->Grid()->item(row, column);
    return item ? item->text() : QString();
  }
  std::vector<vl::UserData> ServerUsers() {
    auto file = vl::LoadSettingsFile((root_->ManagerDir() / "data").string(), vl::kDefaultSettingsKey);
    return file.ok() ? file->Users : std::vector<vl::UserData>{};
  }
  const vl::UserData* ServerUser(const std::string& name) {
    static std::vector<vl::UserData> users;
    users = ServerUsers();
    for (const auto& u : users)
      if (u.UserName == name) return &u;
    return nullptr;
  }
  void EditRow(int row) {
    Page()->Grid()->setCurrentCell(row, 0);
    Page()->EditUser();
    QVERIFY(Form6()->isVisible());
  }
  void TypeUser(const QString& name, const QString& lines, const QString& description) {
    Form6()->edit3->setText(name);
    Form6()->edit1->setText(lines);
    Form6()->edit2->setText(description);
  }
  // A login from another address, so the window's own login stays the administrator's.
  bool LogsIn(const std::string& name, const std::string& password) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &local.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(ServerPort());
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    char result = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
      std::string request = LoginRequest(name, password);
      send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      timeval tv{10, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      if (recv(fd, &result, 1, 0) != 1) result = 0;
    }
    close(fd);
    return result == '1';
  }

 private slots:
  void initTestCase() {
    root_ = std::make_unique<vl::test::InstallRoot>();
    root_->ExportEnvironment();
    fs::create_directories(root_->TempDataDir());
    vl::UsersAndSettingsFile settings;
    settings.Users = {User("admin", "pw", true, false, false, false, "", "chief"),
                      User("operator", "op", true, true, true, false, "101;102", "night shift")};
    settings.StorageFolder = (root_->Path() / "store").string();
    root_->WriteFile("VLManager/data", vl::EncodeSettingsFile(settings, vl::kDefaultSettingsKey));
    QCOMPARE(QString::fromStdString(vl::server::CreateLanguageDb((root_->ManagerDir() / "Language.db").string())),
             QString());

    QVERIFY2(test::StartServer(*root_, server_) != 0, "VLHttp did not open its request port");

    SetMessageHook([this](const QString& text) { messages_ << text; });
    window_ = std::make_unique<MainWindow>();
    window_->Dialog()->show();
    test::LogIn(*window_, "admin", "pw", "127.0.0.1");
    QVERIFY2(window_->LoggedIn(), qPrintable(messages_.join("; ")));
    QTest::mouseClick(window_->findChild<QLabel*>("Label5"), Qt::LeftButton);
    QVERIFY(Page()->Grid()->isVisible());
  }

  void cleanupTestCase() {
    window_.reset();
    if (server_.Valid()) server_.Terminate(5s);
    SetMessageHook({});
  }

  void init() { messages_.clear(); }
  void cleanup() {
    Form5()->hide();
    Form6()->hide();
  }

  void gridShowsTheLogin() {
    QTableWidget* grid = Page()->Grid();
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("ИМЯ"));
    QCOMPARE(grid->horizontalHeaderItem(6)->text(), QStringLiteral("ОПИСАНИЕ"));
    // The administrator's row shows its name and description only.
    QStringList admin, other;
    for (int c = 0; c < 7; ++c) {
      admin << Cell(0, c);
      other << Cell(1, c);
    }
    QCOMPARE(admin, (QStringList{"admin", "", "", "", "", "", "chief"}));
    QCOMPARE(other, (QStringList{"operator", "Активен", "Да", "101;102", "Да", "Нет", "night shift"}));
    // The menu: "delete" is offered on every row but the administrator's.
    for (int row : {0, 1}) {
      grid->setCurrentCell(row, 0);
      emit grid->customContextMenuRequested(QPoint(5, 5));
      QCOMPARE(Page()->Action("N4")->isEnabled(), row != 0);
      QVERIFY(Page()->Action("N3")->isEnabled());
      Page()->Menu()->hide();
    }
    // Another language rewrites the header, the right texts below the first row and the dialogs.
    window_->ApplyLanguage("English");
    auto entry = [this](int n) { return QString::fromStdString(window_->Language().Entry(n)); };
    QVERIFY(entry(58) != QStringLiteral("ИМЯ"));
    QCOMPARE(grid->horizontalHeaderItem(0)->text(), entry(58));
    QCOMPARE(Cell(1, 1), entry(118));
    QCOMPARE(Cell(1, 5), entry(125));
    QCOMPARE(Cell(0, 1), QString());
    QCOMPARE(Form6()->windowTitle(), entry(117));
    QCOMPARE(Form5()->button2->text(), entry(115));
    QCOMPARE(Page()->Action("N4")->text(), entry(83));
    window_->ApplyLanguage(QStringLiteral("Русский"));
    QCOMPARE(Cell(1, 1), QStringLiteral("Активен"));
  }

  void doubleClickBelowTheTopEdits() {
    QWidget* viewport = Page()->Grid()->viewport();
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(20, 2));  // within the grid's top 35 pixels
    QVERIFY(!Form6()->isVisible());
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(20, 25));
    QVERIFY(Form6()->isVisible());
    QCOMPARE(Form6()->edit3->text(), QString("operator"));
    QVERIFY(!Form6()->Adding());
  }

  void addUser() {
    Page()->AddUser();
    QVERIFY(Form6()->isVisible() && Form6()->Adding() && !Form6()->button3->isEnabled());
    TypeUser("  Иван  ", " 201;202 ", "desk");
    Form6()->edit4->setText(" secret ");
    Form6()->checkBox1->setChecked(true);
    Form6()->checkBox2->setChecked(false);
    Form6()->checkBox3->setChecked(true);
    Form6()->checkBox4->setChecked(false);
    QTest::mouseClick(Form6()->button1, Qt::LeftButton);
    QVERIFY(test::RequestsDone(*window_));
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join("; ")));
    QVERIFY(!Form6()->isVisible());
    QTRY_VERIFY(ServerUser(kIvan) != nullptr);
    const vl::UserData* u = ServerUser(kIvan);
    QVERIFY(u->Active && !u->OnlineListening && u->ChangeSettings && !u->DeleteRecords);
    QCOMPARE(u->AllowedLines, std::string("201;202"));
    QCOMPARE(u->Description, std::string("desk"));
    QVERIFY(vl::VerifyPassword(u->Password, "secret"));
    QCOMPARE(Page()->Grid()->rowCount(), 3);
    QCOMPARE(Cell(2, 0), QStringLiteral("Иван"));
    QCOMPARE(Cell(2, 2), QStringLiteral("Нет"));
    QCOMPARE(Cell(2, 3), QStringLiteral("201;202"));
  }

  void refusedNamesChangeNothing() {
    struct Case {
      int editRow;  // -1 adds
      const char* name;
      const char* message;
    } cases[] = {
        {-1, "operator", "Такое имя пользователя уже существует!"},
        {-1, " admin ", "Такое имя пользователя уже существует!"},
        {2, "operator", "Такое имя пользователя уже существует!"},
        {0, "Иван", "Такое имя пользователя уже существует!"},
        {-1, "   ", "Введите имя пользователя."},
        {1, "", "Введите имя пользователя."},
    };
    std::vector<vl::UserData> before = ServerUsers();
    for (const Case& c : cases) {
      messages_.clear();
      if (c.editRow < 0) Page()->AddUser();
      else EditRow(c.editRow);
      Form6()->edit3->setText(QString::fromUtf8(c.name));
      QTest::mouseClick(Form6()->button1, Qt::LeftButton);
      QCOMPARE(messages_, QStringList{QString::fromUtf8(c.message)});
      QVERIFY(Form6()->isVisible());
      Form6()->hide();
    }
    QTest::qWait(200);
    QVERIFY(ServerUsers() == before);
    QCOMPARE(Page()->Grid()->rowCount(), 3);
    QCOMPARE(Cell(0, 0), QString("admin"));
    QCOMPARE(Cell(2, 0), QStringLiteral("Иван"));
  }

  void editRightsAndName() {
    EditRow(2);
    // Editing keeps one's own name free and shows the row's rights and lines.
    QVERIFY(Form6()->checkBox1->isChecked() && !Form6()->checkBox2->isChecked() && Form6()->checkBox3->isChecked());
    QCOMPARE(Form6()->edit1->text(), QString("201;202"));
    QVERIFY(!Form6()->edit4->isEnabled() && Form6()->button3->isEnabled());
    TypeUser("Пётр", "7;8", "desk 2");
    Form6()->checkBox2->setChecked(true);
    Form6()->checkBox3->setChecked(false);
    QTest::mouseClick(Form6()->button1, Qt::LeftButton);
    QVERIFY(test::RequestsDone(*window_));
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join("; ")));
    QTRY_VERIFY(ServerUser(kPetr) != nullptr);
    const vl::UserData* u = ServerUser(kPetr);
    QVERIFY(u->Active && u->OnlineListening && !u->ChangeSettings && !u->DeleteRecords);
    QCOMPARE(u->AllowedLines, std::string("7;8"));
    QVERIFY(ServerUser(kIvan) == nullptr);
    QVERIFY2(vl::VerifyPassword(ServerUser(kPetr)->Password, "secret"), "an edit keeps the password");
    QStringList row;
    for (int c = 0; c < 7; ++c) row << Cell(2, c);
    QCOMPARE(row, (QStringList{"Пётр", "Активен", "Да", "7;8", "Нет", "Нет", "desk 2"}));
  }

  void administratorRow() {
    EditRow(0);
    for (QCheckBox* box : {Form6()->checkBox1, Form6()->checkBox2, Form6()->checkBox3, Form6()->checkBox4})
      QVERIFY(box->isChecked() && !box->isEnabled());
    QVERIFY(Form6()->edit1->text().isEmpty() && !Form6()->edit1->isEnabled());
    TypeUser("admin", "", "the boss");
    QTest::mouseClick(Form6()->button1, Qt::LeftButton);
    QVERIFY(test::RequestsDone(*window_));
    QTRY_COMPARE(QString::fromStdString(ServerUser("admin")->Description), QString("the boss"));
    QVERIFY(ServerUser("admin")->Active);
    // The row follows the edit, still without right texts.
    QCOMPARE(Cell(0, 6), QString("the boss"));
    QCOMPARE(Cell(0, 1), QString());
    // Deleting it is refused before anything is sent.
    Page()->Grid()->setCurrentCell(0, 0);
    Page()->DeleteUser();
    QCOMPARE(Page()->Grid()->rowCount(), 3);
  }

  void changePassword() {
    struct Case {
      int row;
      const char *oldPassword, *newPassword, *confirmation, *message;
    } cases[] = {
        {0, "wrong", "n", "n", "Неправильный старый пароль!"},  // the login's password is known
        {2, "secret", "n1", "n2", "Пароль неподтверждён!"},
        {2, "wrong", "n1", "n1", "Неправильный старый пароль!"},  // added here, so known
    };
    for (const Case& c : cases) {
      messages_.clear();
      EditRow(c.row);
      QTest::mouseClick(Form6()->button3, Qt::LeftButton);
      QVERIFY(Form5()->isVisible());
      QVERIFY(Form5()->edit1->text().isEmpty());
      Form5()->edit1->setText(c.oldPassword);
      Form5()->edit2->setText(c.newPassword);
      Form5()->edit3->setText(c.confirmation);
      QTest::mouseClick(Form5()->button1, Qt::LeftButton);
      QCOMPARE(messages_, QStringList{QString::fromUtf8(c.message)});
      QVERIFY(Form5()->isVisible());
      cleanup();
    }
    messages_.clear();
    EditRow(2);
    QTest::mouseClick(Form6()->button3, Qt::LeftButton);
    Form5()->edit1->setText("secret");
    Form5()->edit2->setText(" n1 ");
    Form5()->edit3->setText("n1");
    QTest::mouseClick(Form5()->button1, Qt::LeftButton);
    QVERIFY(test::RequestsDone(*window_));
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join("; ")));
    QVERIFY(!Form5()->isVisible());
    QTRY_VERIFY(vl::VerifyPassword(ServerUser(kPetr)->Password, "n1"));
    QVERIFY(LogsIn("Пётр", "n1"));
    QVERIFY(!LogsIn("Пётр", "secret"));
  }

  void deleteUser() {
    Page()->Grid()->setCurrentCell(1, 0);
    Page()->DeleteUser();
    QVERIFY(test::RequestsDone(*window_));
    QTRY_VERIFY(ServerUser("operator") == nullptr);
    QCOMPARE(ServerUsers().size(), std::size_t{2});
    QCOMPARE(Page()->Grid()->rowCount(), 2);
    QCOMPARE(Cell(0, 0), QString("admin"));
    QCOMPARE(Cell(1, 0), QStringLiteral("Пётр"));
    QCOMPARE(Cell(1, 3), QString("7;8"));
    QCOMPARE(Page()->List().Size(), std::size_t{2});
    // The last row goes too, leaving the administrator's.
    Page()->Grid()->setCurrentCell(1, 0);
    Page()->DeleteUser();
    QVERIFY(test::RequestsDone(*window_));
    QTRY_COMPARE(ServerUsers().size(), std::size_t{1});
    QCOMPARE(Page()->Grid()->rowCount(), 1);
  }

  void unreachableServerChangesNothing() {
    server_.Terminate(5s);
    Page()->AddUser();
    TypeUser("late", "", "");
    QTest::mouseClick(Form6()->button1, Qt::LeftButton);
    QVERIFY(test::RequestsDone(*window_));
    QCOMPARE(messages_.size(), 1);
    QVERIFY(Form6()->isVisible());
    QCOMPARE(Page()->Grid()->rowCount(), 1);
    QCOMPARE(Page()->List().Size(), std::size_t{1});
  }
};

QTEST_MAIN(UsersPageTest)
#include "UsersPageTest.moc"
