// The device panels' buttons against a loopback server with canned answers: the bytes each
// button sends, the fields an answer fills, the texts of refusals and failures, and the
// details push.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "common/ConfigBlocks.h"
#include "console/MainWindow.h"
#include "console/core/tests/ReplyFixtures.h"
#include "console/tests/FixtureServer.h"
#include "console/tests/WindowFixture.h"
#include "tests/support/TestHome.h"

using namespace vl::console;

namespace {

constexpr const char* kQt4 = "KORVID_QT4X0012";
constexpr const char* kQms = "KORVID_QM100004";
constexpr const char* kQbx = "KORVID_QB1X0001";
constexpr const char* kQcx = "KORVID_QC1X0002";
constexpr const char* kQ7y = "KORVID_Q7YK0005";

// With VOCALON_SCREENSHOT_DIR set (a run under Xvfb), the window is saved as a picture with
// the control scrolled into view.
void Screenshot(MainWindow& window, QWidget* control, const char* name) {
  QByteArray dir = qgetenv("VOCALON_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  window.Devices()->ensureWidgetVisible(control, 0, 300);
  QCoreApplication::processEvents();
  window.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

std::string Nul(std::size_t n) { return std::string(n, '\0'); }
std::string Head(char letter, const std::string& serial) { return std::string(1, letter) + Nul(1) + serial + Nul(15); }

}  // namespace

class DevicePanelsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::FixtureServer> server_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<test::WindowOutput> output_;

  void Start() {
    server_ = std::make_unique<test::FixtureServer>(test::EncodeLoginReply(test::EveryFamilyReply(), test::TwoLanguages()));
    qputenv("VOCALON_SERVER_PORT", QByteArray::number(server_->Port()));
    window_ = std::make_unique<MainWindow>();
    window_->Dialog()->show();
    test::LogIn(*window_, "Administrator", "", "127.0.0.1");
    QVERIFY(window_->isVisible());
  }
  QLineEdit* Edit(const char* serial, Pool pool) { return qobject_cast<QLineEdit*>(window_->Field(serial, pool)); }
  QComboBox* Box(const char* serial, Pool pool) { return qobject_cast<QComboBox*>(window_->Field(serial, pool)); }
  void Click(const char* serial, Pool pool) {
    auto* b = qobject_cast<QAbstractButton*>(window_->Field(serial, pool));
    QVERIFY(b);
    b->click();
  }
  // A write answered with `first` (1 written, 0 not).
  void AnswerWrites(char first) {
    server_->Answer('y', [first](const std::string& bytes) -> std::optional<std::string> {
      std::size_t block = bytes.size() > 10 && (bytes[10] == 'M' || bytes[10] == '7') ? vl::kQmsConfigBlockSize : vl::kProgramCommandSize;
      if (bytes.size() < 32 + block) return std::nullopt;
      return std::string(1, first) + Nul(1);
    });
  }
  // The details push of a QBX or QCX in the network transfer mode.
  void PushDetails(const char* serial, const char* mac, const char* ip, const char* receiverMac,
                   const char* receiverIp, const char* srcPort, const char* dstPort, const char* e1) {
    test::PushFrom("127.0.0.1", window_->PushPort(),
                   test::Wire().F("z", 2).F(serial, 30).F(mac, 30).F(ip, 30).F(receiverMac, 30).F(receiverIp, 30)
                       .F("2", 2).F(srcPort, 30).F(dstPort, 30).F(e1, 2).bytes);
  }
  void AnswerReads(const std::string& reply) {
    server_->Answer('x', [reply](const std::string& bytes) -> std::optional<std::string> {
      if (bytes.size() < 32) return std::nullopt;
      return reply;
    });
  }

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

  void qt4PanelSavesReadsBackAndResets() {
    Start();
    Click(kQt4, Pool::Qt4PanelButtons);
    QVERIFY(window_->Field(kQt4, Pool::Qt4Panels)->isVisible());
    Screenshot(*window_, window_->Field(kQt4, Pool::Qt4PanelButtons), "qt4-panel");
    AnswerWrites(1);
    Edit(kQt4, Pool::Qt4IpEdits)->setText("192.168.0.30");
    Edit(kQt4, Pool::Qt4ReceiverMacEdits)->setText("AA.BB.CC.DD.EE.01");
    Edit(kQt4, Pool::Qt4ReceiverIpEdits)->setText("192.168.0.2");
    Edit(kQt4, Pool::Qt4SrcPortEdits)->setText("5000");
    Edit(kQt4, Pool::Qt4DstPortEdits)->setText("5001");
    Box(kQt4, Pool::Qt4TransferBoxes)->setCurrentIndex(1);
    Click(kQt4, Pool::Qt4SaveButtons);
    QVERIFY2(output_->messages.isEmpty(), qPrintable(output_->messages.join("; ")));
    auto writes = server_->Requests('y');
    QCOMPARE(writes.size(), std::size_t(1));
    QCOMPARE(writes[0].substr(0, 32), Head('y', kQt4));
    std::vector<std::uint8_t> block(writes[0].begin() + 32, writes[0].end());
    auto sent = vl::ParseProgramCommand(block);
    QVERIFY(sent);
    QCOMPARE(sent->deviceIp, (vl::Ipv4Address{192, 168, 0, 30}));
    QCOMPARE(sent->receiverMac, (vl::MacAddress{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x01}));
    QCOMPARE(sent->srcPort, 5000);
    QCOMPARE(sent->transferMode, 2);

    // Refused before any connection, with the handler's text.
    Edit(kQt4, Pool::Qt4SrcPortEdits)->setText("70000");
    Click(kQt4, Pool::Qt4SaveButtons);
    QCOMPARE(output_->messages, QStringList{"Ошибка ввода данных."});
    QCOMPARE(server_->Requests('y').size(), std::size_t(1));

    // "ОТМЕНА" shows the device's answer; a stored port 0 empties its field.
    std::string reply(45, '\0');
    reply[0] = 1;
    reply[1] = 10, reply[4] = 9;
    reply[17] = 0x13, reply[18] = static_cast<char>(0x88);
    reply[21] = 1;
    AnswerReads(reply);
    Click(kQt4, Pool::Qt4CancelButtons);
    QCOMPARE(server_->Requests('x').back(), Head('x', kQt4));
    QCOMPARE(Edit(kQt4, Pool::Qt4IpEdits)->text(), QString("10.0.0.9"));
    QCOMPARE(Edit(kQt4, Pool::Qt4SrcPortEdits)->text(), QString("5000"));
    QCOMPARE(Edit(kQt4, Pool::Qt4DstPortEdits)->text(), QString());
    QCOMPARE(Box(kQt4, Pool::Qt4TransferBoxes)->currentIndex(), 0);

    // A reset the device does not take changes nothing; one it takes empties the fields.
    output_->messages.clear();
    AnswerWrites(0);
    Click(kQt4, Pool::Qt4ResetButtons);
    QCOMPARE(output_->messages, QStringList{"Ошибка записи данных."});
    QCOMPARE(Edit(kQt4, Pool::Qt4IpEdits)->text(), QString("10.0.0.9"));
    AnswerWrites(1);
    Click(kQt4, Pool::Qt4ResetButtons);
    QCOMPARE(Edit(kQt4, Pool::Qt4IpEdits)->text(), QString());
    QCOMPARE(Edit(kQt4, Pool::Qt4SrcPortEdits)->text(), QString());
  }

  void qmsPanelChecksItsFields() {
    Start();
    Screenshot(*window_, window_->Field(kQms, Pool::QmsSaveButtons), "qms-panel");
    AnswerWrites(1);
    Edit(kQms, Pool::QmsPort1Edits)->setText("65535");
    Click(kQms, Pool::QmsSaveButtons);
    QCOMPARE(output_->messages, QStringList{"Неправильный ввод данных!"});
    Edit(kQms, Pool::QmsPort1Edits)->setText("");
    Edit(kQms, Pool::QmsIpEdits)->setText("");
    Click(kQms, Pool::QmsSaveButtons);
    QCOMPARE(output_->messages.last(), QString("Введите данные!"));
    QVERIFY(server_->Requests('y').empty());
    Edit(kQms, Pool::QmsIpEdits)->setText("192.168.0.21");
    Click(kQms, Pool::QmsSaveButtons);
    const auto writes = server_->Requests('y');
    QCOMPARE(writes.size(), std::size_t(1));
    QCOMPARE(writes[0].size(), 32 + vl::kQmsConfigBlockSize);
    std::vector<std::uint8_t> block(writes[0].begin() + 32, writes[0].end());
    auto head = vl::ParseQmsConfigHead(block);
    QVERIFY(head);
    QCOMPARE(head->ports[0], 0xFFFF);
    QCOMPARE(head->deviceIp, (vl::Ipv4Address{192, 168, 0, 21}));

    // No data from the device.
    AnswerReads(std::string(45, '\0'));
    Click(kQms, Pool::QmsCancelButtons);
    QCOMPARE(output_->messages.last(), QString("Нет данных!"));
  }

  void levelsAndMessagesRefuseOutOfRange() {
    Start();
    Edit("KORVID_QB100003", Pool::QbMsk1Edits)->setText("256");
    Click("KORVID_QB100003", Pool::QbSaveMskButtons);
    QCOMPARE(output_->messages.size(), 1);
    QVERIFY(server_->Requests('k').empty());
    Edit("KORVID_QB100003", Pool::QbMsk1Edits)->setText("0");
    Edit("KORVID_QB100003", Pool::QbMsk2Edits)->setText("255");
    Click("KORVID_QB100003", Pool::QbSaveMskButtons);
    QTRY_COMPARE(server_->Requests('k').size(), std::size_t(1));
    QCOMPARE(server_->Requests('k')[0], Head('k', "KORVID_QB100003") + "0 255" + Nul(5));

    Edit(kQt4, Pool::Qt4OutMessageEdits1)->setText("/m/out.wav");
    Edit(kQt4, Pool::Qt4DelayEdits1)->setText("120");
    Click(kQt4, Pool::Qt4SaveMessagesButtons);
    QCOMPARE(output_->messages.size(), 2);
    QVERIFY(server_->Requests('4').empty());
  }

  void detailsPushFillsTheQbxFields() {
    Start();
    PushDetails(kQbx, "00.11.22.33.44.55", "0.0.0.0", "AA.BB.CC.DD.EE.FF", "10.0.0.1", "0", "5001", "1");
    QTRY_COMPARE(Edit(kQbx, Pool::QbxReceiverIpEdits)->text(), QString("10.0.0.1"));
    QCOMPARE(Edit(kQbx, Pool::QbxIpEdits)->text(), QString());
    QCOMPARE(Edit(kQbx, Pool::QbxSrcPortEdits)->text(), QString());
    QCOMPARE(Edit(kQbx, Pool::QbxDstPortEdits)->text(), QString("5001"));
    QCOMPARE(Box(kQbx, Pool::QbxTransferBoxes)->currentIndex(), 1);
    QCOMPARE(Box(kQbx, Pool::QbxE1Line1Boxes)->currentIndex(), 1);
    QCOMPARE(Box(kQbx, Pool::QbxE1Line2Boxes)->currentIndex(), 0);
    Screenshot(*window_, window_->Field(kQbx, Pool::QbxSaveButtons), "qbx-details");
  }
  // One settings panel at a time: the QCX's closes when the QT4's opens; the Q7Y's opens on its
  // own. The QCX panel shows what its details push carries.
  void qcxAndQ7yPanelsOpenOneAtATime() {
    Start();
    PushDetails(kQcx, "00.11.22.33.44.56", "10.0.0.8", "AA.BB.CC.DD.EE.01", "10.0.0.1", "5000", "5001", "0");
    QTRY_COMPARE(Edit(kQcx, Pool::QcxReceiverIpEdits)->text(), QString("10.0.0.1"));
    QWidget* qcx = window_->Field(kQcx, Pool::QcxPanels);
    QWidget* qt4 = window_->Field(kQt4, Pool::Qt4Panels);
    QWidget* q7y = window_->Field(kQ7y, Pool::Q7yPanels);
    Click(kQcx, Pool::QcxPanelButtons);
    QVERIFY(qcx->isVisible());
    QCOMPARE(Edit(kQcx, Pool::QcxIpEdits)->text(), QString("10.0.0.8"));
    QCOMPARE(Box(kQcx, Pool::QcxTransferBoxes)->currentIndex(), 1);
    Screenshot(*window_, window_->Field(kQcx, Pool::QcxPanelButtons), "qcx-panel");
    Click(kQt4, Pool::Qt4PanelButtons);
    QVERIFY(qt4->isVisible());
    QVERIFY(!qcx->isVisible());
    Click(kQt4, Pool::Qt4PanelButtons);
    QVERIFY(!qt4->isVisible());
    Click(kQ7y, Pool::Q7yPanelButtons);
    QVERIFY(q7y->isVisible());
    // The last block's panel hangs below every block: the page scrolls down to its end.
    QWidget* content = window_->Devices()->Content();
    QVERIFY(q7y->geometry().bottom() < content->height());
    const int openHeight = content->height();
    Screenshot(*window_, q7y, "q7y-panel");
    Click(kQ7y, Pool::Q7yPanelButtons);
    QVERIFY(!q7y->isVisible());
    QVERIFY(content->height() < openHeight);
  }
  // A state push that arrives while a configuration request shows its message is not lost: a
  // device reported meanwhile appears once the handler ends.
  void statePushDuringARequestIsAppliedAfterIt() {
    Start();
    const int rows = window_->Devices()->Conf()->rowCount();
    QStringList shown;
    SetMessageHook([&](const QString& text) {
      shown << text;
      DeviceStatePush p;
      p.serial = "KORVID_QT101999";
      p.connected = true;
      window_->HandlePush(p);
    });
    Edit(kQms, Pool::QmsPort1Edits)->setText("x");
    Click(kQms, Pool::QmsSaveButtons);
    QCOMPARE(shown, QStringList{"Неправильный ввод данных!"});
    QCOMPARE(window_->Devices()->Conf()->rowCount(), rows + 4);
    QVERIFY(window_->Lines().HasDevice("KORVID_QT101999"));
  }

  // Removing the QT device at the top: after a Yes the server is told, the QT4 block below
  // moves up by the QT's pitch, its rows move up by four, and the listened QT line stops.
  void removalMovesTheDevicesBelowUp() {
    Start();
    QWidget* qt4Picture = window_->Field(kQt4, Pool::DeviceImages);
    const int qt4Top = qt4Picture->y();
    const int rows = window_->Devices()->Conf()->rowCount();
    window_->ToggleListening(1);
    QCOMPARE(window_->Lines().listenRow, 1);
    QStringList asked;
    SetQuestionHook([&](const QString& text) {
      asked << text;
      return asked.size() > 1;  // No the first time, Yes then
    });
    Click("KORVID_QT101603", Pool::DeviceDeleteButtons);
    QVERIFY(server_->Requests('q').empty());
    Click("KORVID_QT101603", Pool::DeviceDeleteButtons);
    SetQuestionHook({});
    QCOMPARE(asked.last(), QString("Вы действительно хотите удалить устройство из конфигурации?"));
    QTRY_COMPARE(server_->Requests('q').size(), std::size_t(1));
    QCOMPARE(server_->Requests('q')[0], Head('q', "KORVID_QT101603"));
    QCOMPARE(qt4Picture->y(), qt4Top - 80);
    QCOMPARE(window_->Devices()->Conf()->rowCount(), rows - 4);
    QCOMPARE(window_->Devices()->Conf()->item(0, 1)->text(), QString("qt4-1"));
    QCOMPARE(window_->Lines().listenRow, -1);
    QTRY_VERIFY(!server_->Requests('s').empty());
    QVERIFY(!window_->Devices()->HasBlock("KORVID_QT101603"));
    Screenshot(*window_, qt4Picture, "after-removal");
  }

  // The settings page offers the devices of the page: a removed one goes, one a push added
  // comes, and a save sets the line kind that call information is matched with.
  void settingsPageFollowsTheDevicesPage() {
    Start();
    auto openSettings = [&] {
      QTest::mouseClick(window_->findChild<QLabel*>("Label13"), Qt::LeftButton);
      QVERIFY(window_->Settings()->isVisible());
    };
    auto listed = [&] {
      auto* box = window_->Settings()->findChild<QComboBox*>("ComboBox4");
      QStringList items;
      for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
      return items;
    };
    openSettings();
    QCOMPARE(listed(), (QStringList{"KORVID_QB100003", "KORVID_QB1X0001", "KORVID_QT101603", "KORVID_QT4X0012",
                                    "KORVID_QC100001", "KORVID_QC1X0002"}));

    SetQuestionHook([](const QString&) { return true; });
    Click("KORVID_QT101603", Pool::DeviceDeleteButtons);
    SetQuestionHook({});
    QTRY_COMPARE(server_->Requests('q').size(), std::size_t(1));
    DeviceStatePush added;
    added.serial = "KORVID_QT101999";
    added.connected = true;
    window_->HandlePush(added);
    openSettings();
    QCOMPARE(listed(), (QStringList{"KORVID_QB100003", "KORVID_QB1X0001", "KORVID_QT4X0012", "KORVID_QC100001",
                                    "KORVID_QC1X0002", "KORVID_QT101999"}));

    auto* devices = window_->Settings()->findChild<QComboBox*>("ComboBox4");
    auto* kinds = window_->Settings()->findChild<QComboBox*>("ComboBox1");
    devices->setCurrentIndex(5);
    emit devices->activated(5);
    QCOMPARE(kinds->currentText(), QString("CO"));
    QCOMPARE(window_->Lines().DeviceKind("KORVID_QT101999"), std::optional<bool>(false));
    kinds->setCurrentIndex(1);
    QVERIFY(window_->Settings()->Save());
    QVERIFY(test::RequestsDone(*window_));
    QVERIFY2(output_->messages.isEmpty(), qPrintable(output_->messages.join("; ")));
    QCOMPARE(server_->Requests('b').size(), std::size_t(1));
    QVERIFY(server_->Requests('b')[0].find("KORVID_QT101999") != std::string::npos);
    QCOMPARE(window_->Lines().DeviceKind("KORVID_QT101999"), std::optional<bool>(true));
    QVERIFY(!window_->Lines().DeviceKind("KORVID_QT101603"));
    openSettings();
    devices->setCurrentIndex(5);
    emit devices->activated(5);
    QCOMPARE(kinds->currentText(), QString("EXT"));
  }
};

QTEST_MAIN(DevicePanelsTest)
#include "DevicePanelsTest.moc"
