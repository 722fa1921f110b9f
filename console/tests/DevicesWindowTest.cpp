// The console's windows against a loopback server that plays recorded reply bytes.
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QtTest>

#include "common/platform/Socket.h"
#include "tests/support/TestHome.h"
#include "console/AboutBox.h"
#include "console/DevicePictures.h"
#include "console/MainWindow.h"
#include "console/core/ConsoleFiles.h"
#include "console/core/tests/ReplyFixtures.h"
#include "console/tests/FixtureServer.h"
#include "console/tests/WindowFixture.h"

using namespace vl::console;
using test::kBusyRow;
using test::PushFrom;

namespace {

// With VOCALON_SCREENSHOT_DIR set (a run under Xvfb), the views are saved as pictures.
void Screenshot(QWidget* widget, const char* name) {
  QByteArray dir = qgetenv("VOCALON_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QCoreApplication::processEvents();
  widget->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

}  // namespace

class DevicesWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::FixtureServer> server_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<test::WindowOutput> output_;

  QTableWidget* Conf() { return window_->Devices()->Conf(); }

  void StartWindow(const LoginReply& reply) {
    server_ = std::make_unique<test::FixtureServer>(test::EncodeLoginReply(reply, test::TwoLanguages()));
    qputenv("VOCALON_SERVER_PORT", QByteArray::number(server_->Port()));
    window_ = std::make_unique<MainWindow>();
    window_->Dialog()->show();
  }

  void LogInWithEnter() { test::LogIn(*window_, " operator ", "pw", "127.0.0.1"); }

 private slots:
  void init() {
    vl::test::ResetTestHome();
    qputenv("VOCALON_PUSH_PORT", "0");
    output_ = std::make_unique<test::WindowOutput>();
  }
  void cleanup() {
    window_.reset();
    server_.reset();
    output_.reset();
  }

  void loginShowsEveryDeviceWithItsLines() {
    LoginReply reply = test::EveryFamilyReply();
    StartWindow(reply);
    Screenshot(window_->Dialog(), "login");
    LogInWithEnter();
    QVERIFY2(output_->messages.isEmpty(), qPrintable(output_->messages.join("; ")));
    QVERIFY(window_->isVisible());
    QVERIFY(!window_->Dialog()->isVisible());
    QCOMPARE(Conf()->rowCount(), static_cast<int>(reply.lines.size()));
    QCOMPARE(Conf()->item(0, 1)->text(), QString("qt1"));
    QCOMPARE(Conf()->item(0, 2)->text(), QString("1"));
    QCOMPARE(Conf()->item(124, 1)->text(), QString("q7y1"));
    QCOMPARE(Conf()->item(0, 0)->text(), QString("выкл"));
    for (const char* serial : {"KORVID_QT101603", "KORVID_QT4X0012", "KORVID_QC100001", "KORVID_QC1X0002",
                               "KORVID_QB100003", "KORVID_QB1X0001", "KORVID_QM100004", "KORVID_Q7YK0005"}) {
      QWidget* picture = window_->findChild<QWidget*>(QString("z") + serial);
      QVERIFY2(picture && picture->isVisible(), serial);
      QVERIFY2(window_->findChild<QLabel*>(QString("b") + serial), serial);
    }
    // The QC with the extended mark is offline: its rows are grey, its state label red.
    QCOMPARE(Conf()->item(16, 1)->foreground().color(), QColor(Qt::gray));
    QCOMPARE(window_->findChild<QLabel*>("iKORVID_QC1X0002")->text(), QString("ОТКЛЮЧЕНО"));
    // Values of the login's device groups reach their controls.
    QCOMPARE(window_->findChild<QLineEdit*>("oKORVID_QM100004")->text(), QString("00.11.22.33.00.04"));
    QCOMPARE(window_->findChild<QLineEdit*>("qKORVID_QB1X0001")->text(), QString("00.11.22.33.00.01"));
    QCOMPARE(window_->findChild<QLineEdit*>("eKORVID_QB100003")->text(), QString("10"));
    QCOMPARE(window_->findChild<QLineEdit*>("eKORVID_QB1X0001")->text(), QString(""));
    QCOMPARE(window_->findChild<QLabel*>("Label3")->isEnabled(), true);  // SyncMode 3
    // The typed user and server are remembered as typed.
    QCOMPARE(QString::fromStdString(ReadTypedText("user")), QString(" operator "));
    QVERIFY(!window_->Rights().isAdmin);
    QVERIFY(window_->Rights().canListenOnline);
    window_->resize(1100, 900);
    PushFrom("127.0.0.1", window_->PushPort(), test::CallBegin("KORVID_QT101603", "2"));
    PushFrom("127.0.0.1", window_->PushPort(), test::Number("KORVID_QT101603", "2", "5551234", "5551234", true));
    QTest::qWait(200);
    Screenshot(window_.get(), "main-window");
    Screenshot(window_->Devices()->Content(), "devices-page");
  }

  void languageSwitchChangesCaptions() {
    StartWindow(test::EveryFamilyReply());
    LogInWithEnter();
    auto* box = window_->findChild<QComboBox*>("cxComboBox1");
    QCOMPARE(box->count(), 2);
    QCOMPARE(window_->findChild<QLabel*>("Label4")->text(), QString("УСТРОЙСТВА/ЛИНИИ"));
    box->setCurrentIndex(1);
    QCOMPARE(window_->findChild<QLabel*>("Label4")->text(), QString("EN 1"));
    QCOMPARE(window_->findChild<QLabel*>("Label10")->text(), QString("EN 16"));
    QCOMPARE(Conf()->item(0, 0)->text(), QString("EN 18"));
    QCOMPARE(window_->findChild<QLabel*>("bKORVID_QT101603")->text(), QString("EN 23 QT101603"));
    QCOMPARE(window_->findChild<QLabel*>("iKORVID_QC1X0002")->text(), QString("EN 24"));
    box->setCurrentIndex(0);
    QCOMPARE(window_->findChild<QLabel*>("bKORVID_QT101603")->text(), QString("СЕР. НОМЕР QT101603"));
  }

  void pushesColourAndNumberTheLines() {
    StartWindow(test::EveryFamilyReply());
    LogInWithEnter();
    std::uint16_t port = window_->PushPort();
    QVERIFY(port != 0);
    QCOMPARE(PushFrom("127.0.0.1", port, test::CallBegin("KORVID_QT101603", "2")), std::string("1"));
    QTRY_COMPARE_WITH_TIMEOUT(Conf()->item(1, 1)->background().color(), kBusyRow, 5000);
    QCOMPARE(Conf()->item(1, 0)->background().color(), QColor(Qt::white));
    PushFrom("127.0.0.1", port, test::Number("KORVID_QT101603", "2", "5551234", "5551234", true));
    QTRY_COMPARE_WITH_TIMEOUT(Conf()->item(1, 3)->text(), QString("5551234"), 5000);
    QCOMPARE(Conf()->item(1, 4)->text(), QString("Вх.: 5551234"));
    // A QC line code names its line: 21 is line 3 of the device.
    PushFrom("127.0.0.1", port, test::CallBegin("KORVID_QC100001", "21"));
    QTRY_COMPARE_WITH_TIMEOUT(Conf()->item(10, 1)->background().color(), kBusyRow, 5000);
    PushFrom("127.0.0.1", port, test::CallEnd(true, "KORVID_QT101603", "2"));
    QTRY_COMPARE_WITH_TIMEOUT(Conf()->item(1, 1)->background().color(), QColor(Qt::white), 5000);
    QCOMPARE(Conf()->item(1, 3)->text(), QString(""));
  }

  // Number pushes are not acknowledged, so the server sends them back to back and their
  // connections may reach the window out of turn: the line keeps the newest.
  void numbersSentBackToBackEndWithTheNewest() {
    StartWindow(test::EveryFamilyReply());
    LogInWithEnter();
    std::uint16_t port = window_->PushPort();
    std::string dialled = "5551234";
    for (std::size_t n = 1; n <= dialled.size(); ++n) {
      vl::TcpStream s;
      QVERIFY(!s.Connect("127.0.0.1", port, std::chrono::seconds(5)));
      QVERIFY(!s.SendAll(test::Number("KORVID_QT101603", "2", dialled.substr(0, n), "", false)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(Conf()->item(1, 4)->text(), QString("Исх.: 5551234"), 5000);
    QTest::qWait(300);
    QCOMPARE(Conf()->item(1, 4)->text(), QString("Исх.: 5551234"));
    // Handed to the window out of turn: an older number, then a number older than the clear.
    auto number = [](const char* n) { return PushEvent(NumberPush{"KORVID_QT101603", "3", n, "", false}); };
    window_->HandlePush(number("5551234"), 1007);
    window_->HandlePush(number("555"), 1003);
    QCOMPARE(Conf()->item(2, 4)->text(), QString("Исх.: 5551234"));
    window_->HandlePush(PushEvent(CallEndPush{true, "KORVID_QT101603", "3"}), 1009);
    window_->HandlePush(number("5551234"), 1008);
    QCOMPARE(Conf()->item(2, 4)->text(), QString(""));
  }

  void aPushFromAnotherAddressIsRefused() {
    StartWindow(test::EveryFamilyReply());
    LogInWithEnter();
    QCOMPARE(PushFrom("127.0.0.2", window_->PushPort(), test::CallBegin("KORVID_QT101603", "2")), std::string());
    QTest::qWait(300);
    QCOMPARE(Conf()->item(1, 1)->background().color(), QColor(Qt::white));
    QVERIFY(output_->Logged("refused a push from 127.0.0.2"));
  }

  void renamingALineReachesTheServer() {
    LoginReply reply = test::EveryFamilyReply();
    reply.users[1].changeSettings = true;
    StartWindow(reply);
    LogInWithEnter();
    Conf()->item(2, 1)->setText(QString("Бухгалтерия"));
    QTRY_VERIFY_WITH_TIMEOUT(!server_->Requests('o').empty(), 3000);
    std::string request = server_->Requests('o')[0];
    QVERIFY(request.find("\xC1\xF3\xF5\xE3\xE0\xEB\xF2\xE5\xF0\xE8\xFF") != std::string::npos);
    QCOMPARE(window_->Lines().Rows()[2].name, std::string("Бухгалтерия"));
    // A name that another line has is refused and the cell returns to its old text.
    Conf()->item(3, 1)->setText(QString("qt1"));
    QCOMPARE(Conf()->item(3, 1)->text(), QString("qt4"));
    QTest::qWait(300);
    QCOMPARE(server_->Requests('o').size(), static_cast<std::size_t>(1));
  }

  void liveListeningStartsAndStops() {
    StartWindow(test::EveryFamilyReply());
    LogInWithEnter();
    QTest::mouseClick(Conf()->viewport(), Qt::LeftButton, {}, Conf()->visualItemRect(Conf()->item(1, 0)).center());
    QCOMPARE(Conf()->item(1, 0)->text(), QString("вкл"));
    QTRY_VERIFY_WITH_TIMEOUT(!server_->Requests('l').empty(), 3000);
    QCOMPARE(server_->Requests('l')[0].substr(2, 16), std::string("KORVID_QT1016032"));
    QVERIFY(window_->Listen().active);
    // The server streams two seconds of QT audio on a push connection of its own.
    std::thread audio([port = window_->PushPort()] {
      PushFrom("127.0.0.1", port, std::string("e\0", 2) + std::string(16000, '\x80'));
    });
    QTRY_VERIFY_WITH_TIMEOUT(window_->Audio().BytesPlayed() >= 16000, 5000);
    audio.join();
    QTRY_VERIFY_WITH_TIMEOUT(window_->Listen().gate.IsSet(), 3000);
    window_->Listen().gate.Reset();
    QTest::mouseClick(Conf()->viewport(), Qt::LeftButton, {}, Conf()->visualItemRect(Conf()->item(1, 0)).center());
    QCOMPARE(Conf()->item(1, 0)->text(), QString("выкл"));
    QVERIFY(test::RequestsDone(*window_));
    QCOMPARE(server_->Requests('s').size(), static_cast<std::size_t>(1));
    QVERIFY(!window_->Listen().active);
  }

  void refusedAndBrokenLoginsChangeNothing() {
    LoginReply refused;
    StartWindow(refused);
    LogInWithEnter();
    QCOMPARE(output_->messages, QStringList{"Неправильное имя или пароль!"});
    QVERIFY(!window_->isVisible());
    window_.reset();
    std::string whole = test::EncodeLoginReply(test::EveryFamilyReply(), test::TwoLanguages());
    server_ = std::make_unique<test::FixtureServer>(whole.substr(0, whole.size() / 2));
    qputenv("VOCALON_SERVER_PORT", QByteArray::number(server_->Port()));
    window_ = std::make_unique<MainWindow>();
    window_->Dialog()->show();
    output_->messages.clear();
    LogInWithEnter();
    QCOMPARE(output_->messages, QStringList{"Ошибка соединения."});
    QVERIFY(!window_->isVisible());
    QCOMPARE(window_->Lines().RowCount(), 0);
    QVERIFY(!window_->Devices()->ControlsCreated());
    // A server name that does not resolve: the log says so (not "No route to host").
    output_->messages.clear();
    test::LogIn(*window_, "operator", "pw", "no-such-host.invalid");
    QCOMPARE(output_->messages, QStringList{"Ошибка соединения."});
    QVERIFY(output_->Logged("cannot connect to no-such-host.invalid:"));
    QVERIFY(output_->Logged("the host name could not be resolved"));
    QVERIFY(!window_->isVisible());
  }

  void devicesBeyondThePoolsKeepTheirRows() {
    LoginReply reply;
    reply.accepted = true;
    reply.users = {test::User("Administrator", false, false)};
    for (int i = 0; i < 4; ++i) test::AddDeviceLines(reply, "KORVID_QM10000" + std::to_string(i), 40, true, "m" + std::to_string(i) + "-");
    test::AddDeviceLines(reply, "KORVID_QZ100001", 2, true, "z");
    StartWindow(reply);
    test::LogIn(*window_, "Administrator", "", "127.0.0.1", "Edit1");
    QVERIFY(window_->isVisible());
    QCOMPARE(Conf()->rowCount(), 162);
    QCOMPARE(Conf()->item(120, 1)->text(), QString("m3-1"));
    QVERIFY(window_->findChild<QWidget*>("zKORVID_QM100002"));
    QVERIFY(!window_->findChild<QWidget*>("zKORVID_QM100003"));
    QVERIFY(!window_->findChild<QWidget*>("zKORVID_QZ100001"));
    QVERIFY(output_->Logged("device limit reached"));
  }

  // The language chosen in one run gives the connect dialog its texts in the next.
  void theLanguageCarriesOverToTheNextStart() {
    StartWindow(test::EveryFamilyReply());
    LogInWithEnter();
    window_->findChild<QComboBox*>("cxComboBox1")->setCurrentIndex(1);
    window_->close();
    QVERIFY(!server_->Requests('j').empty() || QTest::qWaitFor([&] { return !server_->Requests('j').empty(); }, 3000));
    window_.reset();
    window_ = std::make_unique<MainWindow>();
    window_->Dialog()->show();
    QCOMPARE(window_->Dialog()->windowTitle(), QString("EN 102"));
    QCOMPARE(window_->Dialog()->findChild<QLabel*>("Label1")->text(), QString("EN 103"));
    QCOMPARE(window_->Dialog()->findChild<QPushButton*>("Button1")->text(), QString("EN 106"));
    QCOMPARE(window_->Dialog()->loginLanguage, QString("English"));
    QCOMPARE(window_->Dialog()->findChild<QLineEdit*>("Edit1")->text(), QString("operator"));  // shown trimmed
    LogInWithEnter();
    QCOMPARE(window_->findChild<QLabel*>("Label4")->text(), QString("EN 1"));
  }

  // A server without lines: four empty rows that take no typing and the default picture,
  // until the first device reported replaces both.
  void theEmptyPageGivesWayToTheFirstDevice() {
    LoginReply reply;
    reply.accepted = true;
    reply.users = {test::User("Administrator", false, false)};
    StartWindow(reply);
    test::LogIn(*window_, "Administrator", "", "127.0.0.1", "Edit1");
    QVERIFY(window_->isVisible());
    QCOMPARE(Conf()->rowCount(), 4);
    QVERIFY(!(Conf()->item(0, 1)->flags() & Qt::ItemIsEditable));
    QWidget* picture = window_->findChild<QWidget*>("DeviceImages_0");
    QVERIFY(picture && picture->isVisible());
    test::Wire w;
    w.F("h", 2).N(0, 10).N(1, 10).F("KORVID_QT100777", 16).F("1", 1).F("90", 3).N(0, 10).N(0, 10);
    QCOMPARE(PushFrom("127.0.0.1", window_->PushPort(), w.bytes), std::string("1"));
    QTRY_VERIFY_WITH_TIMEOUT(window_->findChild<QWidget*>("zKORVID_QT100777"), 2000);
    QCOMPARE(Conf()->rowCount(), 4);
    QCOMPARE(Conf()->item(3, 2)->text(), QString("4"));
    QCOMPARE(Conf()->item(0, 0)->text(), QString("выкл"));
    QWidget* block = window_->findChild<QWidget*>("zKORVID_QT100777");
    QVERIFY(block->isVisible());
    QCOMPARE(block->y(), -1);
    QCOMPARE(window_->findChildren<QWidget*>(QRegularExpression("^z")).size(), 1);
  }

  void theAboutBoxFollowsTheLanguage() {
    StartWindow(test::EveryFamilyReply());
    LogInWithEnter();
    QTest::mouseClick(window_->findChild<QLabel*>("Label9"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window_->About()->isVisible(), 2000);
    QCOMPARE(window_->About()->windowTitle(), QString("О программе"));
    window_->About()->findChild<QPushButton*>("OKButton")->click();
    QVERIFY(!window_->About()->isVisible());
    window_->findChild<QComboBox*>("cxComboBox1")->setCurrentIndex(1);
    QCOMPARE(window_->About()->windowTitle(), QString("EN 93"));
  }

  // A recorder that goes away: its state turns red, its rows grey and its picture's lamps go
  // out; back again, all three return.
  void aDisconnectedDeviceShowsItEverywhere() {
    StartWindow(test::EveryFamilyReply());
    LogInWithEnter();
    auto lamps = [&](const char* serial) {
      auto* picture = window_->findChild<QLabel*>(QString("z") + serial);
      QImage image = picture->pixmap().toImage();
      QList<QColor> colours;
      for (int i = 0; i < 4; ++i) colours << image.pixelColor(LampCentre(image.width(), i));
      return colours;
    };
    const QList<QColor> on(4, kLampOn), off(4, kLampOff);
    QCOMPARE(lamps("KORVID_QT101603"), on);
    QCOMPARE(lamps("KORVID_QC1X0002"), off);  // offline since the login
    auto state = [&](const char* serial, bool connected) {
      test::Wire w;
      w.F("h", 2).N(0, 10).N(1, 10).F(serial, 16).F(connected ? "1" : "0", 1).F("90", 3).N(0, 10).N(0, 10);
      QCOMPARE(PushFrom("127.0.0.1", window_->PushPort(), w.bytes), std::string("1"));
    };
    state("KORVID_QT101603", false);
    auto* label = window_->findChild<QLabel*>("iKORVID_QT101603");
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QString("ОТКЛЮЧЕНО"), 5000);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    for (int row = 0; row < 4; ++row) QCOMPARE(Conf()->item(row, 1)->foreground().color(), QColor(Qt::gray));
    QCOMPARE(lamps("KORVID_QT101603"), off);
    state("KORVID_QT101603", true);
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QString("ПОДКЛЮЧЕНО"), 5000);
    QCOMPARE(Conf()->item(0, 1)->foreground().color(), QColor(Qt::black));
    QCOMPARE(lamps("KORVID_QT101603"), on);
  }

  void aDeviceReportedLaterGetsItsBlockAndRows() {
    StartWindow(test::EveryFamilyReply());
    LogInWithEnter();
    test::Wire w;
    w.F("h", 2).N(0, 10).N(1, 10).F("KORVID_QT100777", 16).F("1", 1).F("90", 3).N(0, 10).N(0, 10);
    QCOMPARE(PushFrom("127.0.0.1", window_->PushPort(), w.bytes), std::string("1"));
    QTRY_COMPARE_WITH_TIMEOUT(Conf()->rowCount(), 129, 2000);
    QCOMPARE(Conf()->item(128, 2)->text(), QString("4"));
    QWidget* picture = window_->findChild<QWidget*>("zKORVID_QT100777");
    QVERIFY(picture);
    QCOMPARE(picture->y(), -1 + 20 * 125);
  }
};

QTEST_MAIN(DevicesWindowTest)
#include "DevicesWindowTest.moc"
