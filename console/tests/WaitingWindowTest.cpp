// The window while a request waits for a server that does not answer: the request runs off
// the window's thread, so the window paints, takes events, shows that it waits, and closes
// at once, giving the request up.
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "common/platform/Socket.h"
#include "console/MainWindow.h"
#include "console/core/ConsoleRequests.h"
#include "console/core/tests/ReplyFixtures.h"
#include "console/tests/FixtureServer.h"
#include "console/tests/WindowFixture.h"
#include "tests/support/TestHome.h"
#include "tests/support/TestConsole.h"

using namespace vl::console;
using namespace std::chrono_literals;

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

}  // namespace

class WaitingWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::WindowOutput> output_;

  // A port on loopback whose listen queue is full: connects to it never complete.
  static std::uint16_t SilentPort(std::unique_ptr<vl::test::BlackHolePort>& hole) {
    hole = std::make_unique<vl::test::BlackHolePort>("127.0.0.1", 0);
    return hole->Ok() ? hole->Port() : 0;
  }

  static void FillDialog(MainWindow& window, const QString& host) {
    window.Dialog()->findChild<QLineEdit*>("Edit1")->setText("Administrator");
    window.Dialog()->findChild<QLineEdit*>("Edit2")->setText("pw");
    window.Dialog()->findChild<QLineEdit*>("Edit3")->setText(host);
  }

 private slots:
  void init() {
    vl::test::ResetTestHome();
    qputenv("VOCALON_PUSH_PORT", "0");
    output_ = std::make_unique<test::WindowOutput>();
  }
  void cleanup() { output_.reset(); }

  void loginToAServerThatNeverAnswers() {
    std::unique_ptr<vl::test::BlackHolePort> hole;
    std::uint16_t port = SilentPort(hole);
    QVERIFY2(port != 0, "no black-hole port");
    qputenv("VOCALON_SERVER_PORT", QByteArray::number(port));
    MainWindow window;
    LoginDialog* dialog = window.Dialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    FillDialog(window, "127.0.0.1");
    auto* button = dialog->findChild<QPushButton*>("Button1");
    auto* user = dialog->findChild<QLineEdit*>("Edit1");

    // Enter returns while the connect still waits: the dialog shows it waits.
    QTest::keyClick(dialog->findChild<QLineEdit*>("Edit2"), Qt::Key_Return);
    QCOMPARE(window.Requests()->Running(), std::size_t{1});
    QVERIFY(dialog->Waiting());
    QVERIFY(!button->isEnabled());
    QVERIFY(user->isReadOnly());
    QCOMPARE(dialog->cursor().shape(), Qt::WaitCursor);

    // The dialog repaints and takes input while the login waits; a second Enter or a
    // typed name starts and changes nothing.
    PaintCounter paints(dialog);
    dialog->update();
    QTRY_VERIFY_WITH_TIMEOUT(paints.count > 0, 10000);
    QTest::keyClick(user, Qt::Key_Return);
    QTest::keyClicks(user, "x");
    QCOMPARE(user->text(), QString("Administrator"));
    QCOMPARE(window.Requests()->Running(), std::size_t{1});
    QVERIFY(!window.LoggedIn());
    QVERIFY(output_->messages.isEmpty());

    // Closing the dialog closes the window and gives the login up: nothing is left running
    // and no failure is reported.
    dialog->close();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(window.Requests()->Running(), std::size_t{0});
    QTest::qWait(100);
    QVERIFY(output_->messages.isEmpty());
    QVERIFY(!window.LoggedIn());
  }

  // The answer comes while the test holds the server side: the request was sent from another
  // thread, and the window takes the outcome once it arrives.
  void aRefusalArrivesAfterTheWait() {
    vl::TcpListener server;
    QVERIFY(!server.Listen("127.0.0.1", 0));
    qputenv("VOCALON_SERVER_PORT", QByteArray::number(server.Port()));
    MainWindow window;
    window.Dialog()->show();
    FillDialog(window, "127.0.0.1");
    QTest::keyClick(window.Dialog()->findChild<QLineEdit*>("Edit3"), Qt::Key_Return);
    vl::TcpStream peer;
    QVERIFY(!server.Accept(peer, 10s));
    const std::string expected = LoginRequest("Administrator", "pw");
    std::string request(expected.size(), '\0');
    peer.SetReadTimeout(10s);
    QVERIFY(!peer.ReadExact(request.data(), request.size()));
    QVERIFY(request == expected);
    QVERIFY(window.Dialog()->Waiting());
    QVERIFY(output_->messages.isEmpty());
    QVERIFY(!peer.SendAll("0"));
    QTRY_VERIFY_WITH_TIMEOUT(!window.Dialog()->Waiting(), 10000);
    QCOMPARE(output_->messages, QStringList{"Неправильное имя или пароль!"});
    QVERIFY(window.Dialog()->findChild<QPushButton*>("Button1")->isEnabled());
    QVERIFY(!window.Dialog()->findChild<QLineEdit*>("Edit1")->isReadOnly());
    QCOMPARE(window.Requests()->Running(), std::size_t{0});
    QVERIFY(!window.LoggedIn());
  }

  // Logged in, then the server stops answering: the device search's progress window counts
  // on and a user save waits with its OK button disabled, until the window closes.
  void requestsOfALoggedInWindowWait() {
    test::FixtureServer fixture(test::EncodeLoginReply(test::EveryFamilyReply(), test::TwoLanguages()));
    qputenv("VOCALON_SERVER_PORT", QByteArray::number(fixture.Port()));
    MainWindow window;
    window.Dialog()->show();
    test::LogIn(window, "Administrator", "", "127.0.0.1");
    QVERIFY2(window.LoggedIn(), qPrintable(output_->messages.join("; ")));

    std::unique_ptr<vl::test::BlackHolePort> hole;
    std::uint16_t port = SilentPort(hole);
    QVERIFY2(port != 0, "no black-hole port");
    qputenv("VOCALON_SERVER_PORT", QByteArray::number(port));

    QTest::mouseClick(window.findChild<QLabel*>("Label17"), Qt::LeftButton);
    QCOMPARE(window.Requests()->Running(), std::size_t{1});
    auto* form8 = window.findChild<QWidget*>("Form8");
    QVERIFY(form8 && form8->isVisible());
    QCOMPARE(form8->windowTitle(), QString("Подождите, идет поиск устройств..."));
    auto* bar = form8->findChild<QProgressBar*>("ProgressBar1");
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() >= 5, 10000);
    QCOMPARE(window.Requests()->Running(), std::size_t{1});

    UsersPage* users = window.UsersOfPage();
    const int rows = users->Grid()->rowCount();
    users->AddUser();
    users->ParamDialog()->edit3->setText("late");
    QTest::mouseClick(users->ParamDialog()->button1, Qt::LeftButton);
    QCOMPARE(window.Requests()->Running(), std::size_t{2});
    QVERIFY(users->ParamDialog()->isVisible());
    QVERIFY(!users->ParamDialog()->button1->isEnabled());
    users->AddUser();  // refused while the change is on its way: the typed name stays
    QCOMPARE(users->ParamDialog()->edit3->text(), QString("late"));

    window.close();
    QCOMPARE(window.Requests()->Running(), std::size_t{0});
    QTest::qWait(100);
    QVERIFY(output_->messages.isEmpty());
    QCOMPARE(users->Grid()->rowCount(), rows);
  }
};

QTEST_MAIN(WaitingWindowTest)
#include "WaitingWindowTest.moc"
