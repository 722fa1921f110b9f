// The general settings page against the real VLHttp on loopback, in a seeded install root:
// what a save changes on the server, who may save, and input that is refused unsent.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

#include <filesystem>
#include <fstream>

#include "common/DeviceFile.h"
#include "common/DeviceFileAccess.h"
#include "common/Names.h"
#include "common/SettingsFile.h"
#include "common/SettingsScramble.h"
#include "common/ShippedDeviceFiles.h"
#include "common/SmallFile.h"
#include "common/SqlServerIni.h"
#include "common/platform/Cp1251.h"
#include "common/platform/Registry.h"
#include "common/platform/Socket.h"
#include "console/MainWindow.h"
#include "console/SettingsPage.h"
#include "console/tests/WindowFixture.h"
#include "tests/support/InstallRoot.h"

using namespace vl::console;
namespace fs = std::filesystem;

namespace {

const char* kQb = "KORVID_QB100003";
const char* kQc = "KORVID_QC100001";

std::uint16_t FreePort() {
  vl::TcpListener probe;
  probe.Listen("127.0.0.1", 0);
  return probe.Port();
}

void SeedDevice(const fs::path& manager, vl::DeviceFileKind kind, const std::string& serial) {
  fs::path file = manager / std::string(vl::LayoutOf(kind).name);
  auto bytes = vl::ShippedDeviceFile(kind);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  vl::WriteDeviceField(file, kind, 0, vl::kSerialOffset, vl::EncodeSerialField(serial));
}

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

template <class W>
W* On(QWidget* page, const char* name) {
  W* w = page->findChild<W*>(name);
  if (w == nullptr) qFatal("no control %s", name);
  return w;
}

}  // namespace

class SettingsPageTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<vl::test::InstallRoot> root_;
  QProcess server_;
  std::unique_ptr<test::WindowOutput> output_;

  fs::path Data() const { return root_->ManagerDir() / "data"; }

  std::unique_ptr<MainWindow> LogIn(const QString& user, const QString& password, const QString& host = "127.0.0.1") {
    auto window = std::make_unique<MainWindow>();
    window->Dialog()->show();
    test::LogIn(*window, user, password, host);
    return window;
  }

  // The page as the menu item shows it.
  SettingsPage* OpenPage(MainWindow& window) {
    QLabel* item = window.findChild<QLabel*>("Label13");
    if (item->isEnabled()) QTest::mouseClick(item, Qt::LeftButton);
    else QMetaObject::invokeMethod(window.Settings(), &SettingsPage::Fill);
    return window.Settings();
  }

  vl::UsersAndSettingsFile Stored() {
    auto file = vl::LoadSettingsFile(Data().string(), vl::kDefaultSettingsKey);
    return file.ok() ? *file : vl::UsersAndSettingsFile{};
  }

 private slots:
  void initTestCase() {
    if (!fs::exists(vl::test::BuiltProgramsDir() / "VLHttp")) QSKIP("VLHttp is not built in this tree");
    root_ = std::make_unique<vl::test::InstallRoot>();
    root_->ExportEnvironment();
    fs::path manager = root_->ManagerDir();
    fs::create_directories(manager / "TempData");
    vl::UsersAndSettingsFile settings;
    settings.Users.push_back({"Administrator", "pw", "", "", true, false, false, false});
    settings.Users.push_back({"keeper", "k", "", "", true, false, true, false});
    settings.Users.push_back({"listener", "l", "", "", true, true, false, false});
    settings.StorageFolder = (root_->Path() / "store").string();
    settings.KeepDays = 30;
    settings.FolderLimitPercent = 90;
    QVERIFY(vl::SaveSettingsFile(Data().string(), settings, vl::kDefaultSettingsKey).ok());
    QVERIFY(vl::SaveSqlServerIni((manager / std::string(vl::names::kSqlServerIni)).string(),
                                 {"oldsql", false, "sa", "secret"}).ok());
    SeedDevice(manager, vl::DeviceFileKind::Qb, kQb);
    SeedDevice(manager, vl::DeviceFileKind::Qc, kQc);

    fs::path program = root_->InstallProgram("VLHttp", "VLHttpServer");
    std::uint16_t serverPort = FreePort();
    std::uint16_t pushPort = FreePort();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VOCALON_SERVER_PORT", QString::number(serverPort));
    env.insert("VOCALON_PUSH_PORT", QString::number(pushPort));
    server_.setProcessEnvironment(env);
    server_.setProcessChannelMode(QProcess::ForwardedChannels);
    server_.start(QString::fromStdString(program.string()), {});
    QVERIFY(server_.waitForStarted(5000));
    qputenv("VOCALON_SERVER_PORT", QByteArray::number(serverPort));
    qputenv("VOCALON_PUSH_PORT", QByteArray::number(pushPort));
    bool up = false;
    for (int i = 0; i < 100 && !up; ++i) {
      vl::TcpStream probe;
      up = !probe.Connect("127.0.0.1", serverPort, std::chrono::milliseconds(100));
      if (!up) QTest::qWait(50);
    }
    QVERIFY2(up, "VLHttp does not listen");
    output_ = std::make_unique<test::WindowOutput>();
  }

  void cleanupTestCase() {
    if (server_.state() != QProcess::NotRunning) {
      server_.terminate();
      if (!server_.waitForFinished(5000)) server_.kill();
    }
    output_.reset();
  }

  void pageShowsTheLoginsSettings() {
    auto window = LogIn("Administrator", "pw");
    QVERIFY(window->isVisible());
    SettingsPage* page = OpenPage(*window);
    QVERIFY(page->isVisible());
    QVERIFY(!window->Devices()->isVisible());
    QCOMPARE(On<QLineEdit>(page, "Edit3")->text(), QString::fromStdString((root_->Path() / "store").string()));
    QCOMPARE(On<QSpinBox>(page, "SpinEdit2")->value(), 30);
    QCOMPARE(On<QSpinBox>(page, "SpinEdit3")->value(), 90);
    QCOMPARE(On<QCheckBox>(page, "CheckBox1")->text(), QString("Запуск модуля записи при старте системы"));
    QCOMPARE(On<QPushButton>(page, "cxButton1")->text(), QString("Сохранить"));
    QVERIFY(On<QRadioButton>(page, "RadioButton1")->isChecked());
    QVERIFY(!On<QLineEdit>(page, "Edit6")->isEnabled());
    QVERIFY(On<QLineEdit>(page, "Edit9")->text().isEmpty());
    QCOMPARE(On<QLineEdit>(page, "Edit4")->text(), QString("oldsql"));
    // QB first, then QC; a QC device offers extensions only.
    auto* devices = On<QComboBox>(page, "ComboBox4");
    QCOMPARE(devices->count(), 2);
    QCOMPARE(devices->itemText(0), QString(kQb));
    QCOMPARE(On<QComboBox>(page, "ComboBox1")->count(), 2);
    devices->setCurrentIndex(1);
    emit devices->activated(1);
    QCOMPARE(On<QComboBox>(page, "ComboBox1")->count(), 1);
    QCOMPARE(On<QComboBox>(page, "ComboBox1")->currentText(), QString("EXT"));
    // The format lists start with the device's own format; entering one shows its minute size.
    auto* qt = On<QComboBox>(page, "ComboBox2");
    QCOMPARE(qt->itemText(0), QString("Исходный PCM (8000 Гц; 8 бит; Моно)"));
    QCOMPARE(qt->currentIndex(), 0);
    QVERIFY(On<QLabel>(page, "Label5")->text().isEmpty());
    emit qt->activated(0);
    QCOMPARE(On<QLabel>(page, "Label5")->text(), QString("Одна минута записи будет занимать 468,75 kb"));
    // The folder browser opens for a server on this machine.
    page->chooseFolder = [] { return QString("/chosen"); };
    QTest::mouseClick(On<QPushButton>(page, "SpeedButton1"), Qt::LeftButton);
    QCOMPARE(On<QLineEdit>(page, "Edit3")->text(), QString("/chosen"));
    QVERIFY(output_->messages.isEmpty());
  }

  void saveReachesTheServerAndTheNextLogin() {
    auto window = LogIn("Administrator", "pw");
    SettingsPage* page = OpenPage(*window);
    const std::string store = (root_->Path() / "Записи").string();
    On<QLineEdit>(page, "Edit3")->setText(QString::fromStdString("  " + store + " "));
    On<QSpinBox>(page, "SpinEdit2")->setValue(7);
    On<QCheckBox>(page, "CheckBox3")->setChecked(true);
    On<QCheckBox>(page, "CheckBox6")->setChecked(true);
    On<QRadioButton>(page, "RadioButton2")->click();
    QVERIFY(On<QLineEdit>(page, "Edit6")->isEnabled());
    On<QLineEdit>(page, "Edit6")->setText("/wt/calls/");
    On<QLineEdit>(page, "Edit7")->setText("");
    auto* other = On<QComboBox>(page, "ComboBox3");
    QVERIFY2(other->count() > 1, "the server offers no format to convert to");
    other->setCurrentIndex(1);
    On<QComboBox>(page, "ComboBox4")->setCurrentIndex(0);
    On<QComboBox>(page, "ComboBox1")->setCurrentIndex(1);  // the QB's lines are extensions
    On<QLineEdit>(page, "Edit4")->setText("newsql");
    const CodecFormat chosen = page->Copy().otherChoices[0].format;
    QTest::mouseClick(On<QPushButton>(page, "cxButton1"), Qt::LeftButton);
    QVERIFY(test::RequestsDone(*window));
    QVERIFY2(output_->messages.isEmpty(), qPrintable(output_->messages.join("; ")));

    QTRY_COMPARE_WITH_TIMEOUT(Stored().KeepDays, 7, 3000);
    vl::UsersAndSettingsFile stored = Stored();
    QCOMPARE(stored.StorageFolder, vl::Utf8ToCp1251(store));  // the file holds ANSI texts
    QCOMPARE(stored.SyncMode, 1);
    QCOMPARE(stored.WinTariffFolder, std::string("/wt/calls"));
    QCOMPARE(stored.ExceptNumbers, std::string(";"));
    QVERIFY(stored.DatabaseMode);
    QCOMPARE(static_cast<std::int64_t>(stored.OtherFileFormat.formatTag), chosen.formatTag);
    QCOMPARE(static_cast<std::int64_t>(stored.OtherFileFormat.avgBytesPerSec), chosen.avgBytesPerSec);
    QCOMPARE(stored.Users.size(), std::size_t{3});
    QCOMPARE(vl::Registry().GetDword(vl::names::kServiceRegistryKey, vl::names::kTreyValue), std::optional<uint32_t>(1));
    auto markOf = [this] {
      auto bytes = vl::ReadDeviceFile(root_->ManagerDir() / "QB", vl::DeviceFileKind::Qb);
      return bytes ? static_cast<char>((*bytes)[vl::LayoutOf(vl::DeviceFileKind::Qb).syncMarkOffset]) : '?';
    };
    QTRY_COMPARE_WITH_TIMEOUT(markOf(), '+', 3000);
    // An empty password edit keeps the server's password.
    auto sqlIni = [this] {
      auto ini = vl::LoadSqlServerIni((root_->ManagerDir() / std::string(vl::names::kSqlServerIni)).string());
      return ini.ok() ? *ini : vl::SqlServerSettings{};
    };
    QTRY_COMPARE_WITH_TIMEOUT(sqlIni().SqlServer, std::string("newsql"), 3000);
    QCOMPARE(sqlIni().SqlPassword, std::string("secret"));
    // The console's copy holds what was sent; the next showing of the page shows it.
    QCOMPARE(page->Copy().general.keepDays, std::int64_t{7});
    QVERIFY(page->Copy().general.databaseMode);
    QCOMPARE(page->Copy().general.exceptNumbers, std::string());
    QVERIFY(page->Copy().sql.password.empty());
    window.reset();

    auto again = LogIn("Administrator", "pw");
    page = OpenPage(*again);
    QCOMPARE(On<QLineEdit>(page, "Edit3")->text(), QString::fromStdString(store));
    QCOMPARE(On<QSpinBox>(page, "SpinEdit2")->value(), 7);
    QVERIFY(On<QRadioButton>(page, "RadioButton2")->isChecked());
    QVERIFY(On<QCheckBox>(page, "CheckBox3")->isChecked());
    QCOMPARE(On<QLineEdit>(page, "Edit6")->text(), QString("/wt/calls"));
    QCOMPARE(On<QComboBox>(page, "ComboBox3")->currentIndex(), 1);
    QCOMPARE(On<QComboBox>(page, "ComboBox1")->currentText(), QString("EXT"));
    QVERIFY(On<QLineEdit>(page, "Edit9")->text().isEmpty());
  }

  void badInputShowsTheMessageAndSendsNothing() {
    auto window = LogIn("Administrator", "pw");
    SettingsPage* page = OpenPage(*window);
    struct Case {
      const char* what;
      const char* control;
      QString text;
    };
    const Case cases[] = {
        {"empty seconds", "SpinEdit1", ""},
        {"letters in days", "SpinEdit2", "7x"},
        {"limit 0 percent", "SpinEdit3", "0"},
        {"limit above 100", "SpinEdit3", "250"},
        {"folder longer than its field", "Edit3", QString(600, 'x')},
        {"a character the server cannot store", "Edit6", QString::fromUtf8("/mnt/数据")},
    };
    const std::string before = FileBytes(Data());
    for (const auto& c : cases) {
      page->Fill();
      QWidget* control = On<QWidget>(page, c.control);
      auto* edit = qobject_cast<QLineEdit*>(control);
      if (edit == nullptr) edit = control->findChild<QLineEdit*>();  // inside the spin edit
      edit->setText(c.text);
      output_->messages.clear();
      QVERIFY2(!page->Save(), c.what);
      QVERIFY2(output_->messages == QStringList{"Ошибка ввода данных!"}, c.what);
    }
    QTest::qWait(300);
    QCOMPARE(FileBytes(Data()), before);
  }

  void onlyTheAdministratorOrTheRightMaySave() {
    const std::string before = FileBytes(Data());
    {
      auto window = LogIn("listener", "l");
      QVERIFY(window->isVisible());
      QVERIFY(!window->findChild<QLabel*>("Label13")->isEnabled());
      SettingsPage* page = OpenPage(*window);
      QVERIFY(!On<QPushButton>(page, "cxButton1")->isEnabled());
      On<QSpinBox>(page, "SpinEdit2")->setValue(1);
      QVERIFY(!page->Save());
    }
    QTest::qWait(300);
    QCOMPARE(FileBytes(Data()), before);
    auto window = LogIn("keeper", "k");
    SettingsPage* page = OpenPage(*window);
    QVERIFY(On<QPushButton>(page, "cxButton1")->isEnabled());
    On<QSpinBox>(page, "SpinEdit2")->setValue(3);
    QVERIFY(page->Save());
    QTRY_COMPARE_WITH_TIMEOUT(Stored().KeepDays, 3, 3000);
  }

  void folderBrowserIsRefusedForARemoteServer() {
    auto window = LogIn("Administrator", "pw", "127.0.0.2");
    QVERIFY(window->isVisible());
    SettingsPage* page = OpenPage(*window);
    bool opened = false;
    page->chooseFolder = [&opened] {
      opened = true;
      return QString("/chosen");
    };
    const QString folder = On<QLineEdit>(page, "Edit3")->text();
    output_->messages.clear();
    for (const char* button : {"SpeedButton1", "SpeedButton2"}) {
      On<QPushButton>(page, button)->setEnabled(true);
      QTest::mouseClick(On<QPushButton>(page, button), Qt::LeftButton);
    }
    QVERIFY(!opened);
    QCOMPARE(output_->messages, QStringList(2, "Изменение этого параметра невозможно из удалённой версии!"));
    QCOMPARE(On<QLineEdit>(page, "Edit3")->text(), folder);
  }
};

QTEST_MAIN(SettingsPageTest)
#include "SettingsPageTest.moc"
