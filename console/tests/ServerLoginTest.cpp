// The console against the real VLHttp on loopback, in a seeded install root. Skipped while
// the server program is not part of the build.
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "common/DeviceFile.h"
#include "common/DeviceFileAccess.h"
#include "common/NumberFile.h"
#include "common/RecordingName.h"
#include "common/SettingsFile.h"
#include "common/SettingsScramble.h"
#include "common/ShippedDeviceFiles.h"
#include "common/WavHeader.h"
#include "common/platform/ExchangeFile.h"
#include "common/platform/Process.h"
#include "common/platform/Socket.h"
#include "console/MainWindow.h"
#include "console/core/LanguageTable.h"
#include "console/tests/WindowFixture.h"
#include "tests/support/InstallRoot.h"

using namespace vl::console;
using test::kBusyRow;
using test::PushFrom;
namespace fs = std::filesystem;

namespace {

const char* kQt = "KORVID_QT101603";
const char* kQb = "KORVID_QB100003";
const char* kQc = "KORVID_QC100001";
const char* kQms = "KORVID_QM100004";

// One device in the first record of its family's file, online, lines named "<prefix><n>".
void SeedDevice(const fs::path& manager, vl::DeviceFileKind kind, const std::string& serial, int lines,
                const std::string& prefix) {
  const auto& layout = vl::LayoutOf(kind);
  fs::path file = manager / std::string(layout.name);
  if (!fs::exists(file)) {
    auto bytes = vl::ShippedDeviceFile(kind);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  vl::WriteDeviceField(file, kind, 0, vl::kSerialOffset, vl::EncodeSerialField(serial));
  vl::WriteDeviceField(file, kind, 0, vl::kOnlineMarkOffset, std::string(1, vl::kMarkOn));
  for (int n = 0; n < lines; ++n)
    if (auto offset = vl::LineNameOffset(kind, static_cast<std::size_t>(n)))
      vl::WriteDeviceField(file, kind, 0, *offset, vl::EncodeLineNameField(prefix + std::to_string(n + 1)));
}

void SeedLanguages(const fs::path& db) {
  sqlite3* handle = nullptr;
  sqlite3_open(db.c_str(), &handle);
  sqlite3_exec(handle, "CREATE TABLE TableLan (\"Index\" INTEGER, \"Русский\" TEXT, \"English\" TEXT)", nullptr,
               nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(handle, "INSERT INTO TableLan VALUES (?, ?, ?)", -1, &insert, nullptr);
  for (int n = 0; n < 168; ++n) {
    std::string ru(BuiltInTexts()[static_cast<std::size_t>(n)]);
    std::string en = "EN " + std::to_string(n);
    sqlite3_bind_int(insert, 1, n + 1);
    sqlite3_bind_text(insert, 2, ru.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, en.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_close(handle);
}

}  // namespace

class ServerLoginTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<vl::test::InstallRoot> root_;
  vl::ProcessHandle server_;
  std::uint16_t serverPort_ = 0;
  std::unique_ptr<MainWindow> window_;
  int qtRow_ = -1;
  fs::path recording_;
  std::unique_ptr<test::WindowOutput> output_;

 private slots:
  void initTestCase() {
    if (!fs::exists(vl::test::BuiltProgramsDir() / "VLHttp"))
      QSKIP("VLHttp is not built in this tree yet; the console is tested against recorded replies meanwhile");
    root_ = std::make_unique<vl::test::InstallRoot>();
    root_->ExportEnvironment();
    fs::path manager = root_->ManagerDir();
    fs::create_directories(manager / "TempData");
    vl::UsersAndSettingsFile settings;
    settings.Users.push_back({"Administrator", "pw", "", "", true, false, false, false});
    settings.Users.push_back({"operator", "op", "", "", true, true, true, false});
    settings.StorageFolder = (root_->Path() / "store").string();
    QVERIFY(vl::SaveSettingsFile((manager / "data").string(), settings, vl::kDefaultSettingsKey).ok());
    SeedDevice(manager, vl::DeviceFileKind::Qt, kQt, 4, "qt");
    SeedDevice(manager, vl::DeviceFileKind::Qb, kQb, 30, "qb");
    SeedDevice(manager, vl::DeviceFileKind::Qc, kQc, 8, "qc");
    SeedDevice(manager, vl::DeviceFileKind::Qms, kQms, 40, "qm");
    SeedLanguages(manager / "Language.db");

    serverPort_ = test::StartServer(*root_, server_);
    QVERIFY2(serverPort_ != 0, "VLHttp does not listen");
    output_ = std::make_unique<test::WindowOutput>();
  }

  void cleanupTestCase() {
    window_.reset();
    if (server_.Valid()) server_.Terminate(std::chrono::seconds(5));
    output_.reset();
  }

  void loginWithEnterShowsEverySeededDevice() {
    window_ = std::make_unique<MainWindow>();
    window_->Dialog()->show();
    test::LogIn(*window_, "operator", "op", "127.0.0.1", "Edit3");
    QVERIFY2(output_->messages.isEmpty(), qPrintable(output_->messages.join("; ")));
    QVERIFY(window_->isVisible());
    QTableWidget* conf = window_->Devices()->Conf();
    QCOMPARE(conf->rowCount(), 4 + 30 + 8 + 40);
    for (const char* serial : {kQt, kQb, kQc, kQms})
      QVERIFY2(window_->findChild<QWidget*>(QString("z") + serial), serial);
    for (int r = 0; r < conf->rowCount(); ++r)
      if (conf->item(r, 1)->text() == "qt2") qtRow_ = r;
    QVERIFY(qtRow_ >= 0);
    QCOMPARE(conf->item(qtRow_, 2)->text(), QString("2"));
  }

  void languageSwitchChangesTheCaptions() {
    QVERIFY(window_);
    auto* box = window_->findChild<QComboBox*>("cxComboBox1");
    QCOMPARE(box->count(), 2);
    box->setCurrentIndex(1);
    QCOMPARE(window_->findChild<QLabel*>("Label4")->text(), QString("EN 1"));
    box->setCurrentIndex(0);
    QCOMPARE(window_->findChild<QLabel*>("Label4")->text(), QString("УСТРОЙСТВА/ЛИНИИ"));
  }

  void renamingALineReachesTheDeviceFile() {
    QVERIFY(window_);
    window_->Devices()->Conf()->item(0, 1)->setText("Бухгалтерия");
    // The grid lists the QB device first, so row 0 is the QB's line 1.
    auto qbFile = root_->ManagerDir() / "QB";
    auto firstName = [&qbFile]() -> std::string {
      auto bytes = vl::ReadDeviceFile(qbFile, vl::DeviceFileKind::Qb);
      if (!bytes) return {};
      std::size_t at = *vl::LineNameOffset(vl::DeviceFileKind::Qb, 0);
      return vl::FieldText(std::span<const std::uint8_t>(bytes->data() + at, 16));
    };
    QTRY_COMPARE_WITH_TIMEOUT(firstName(), std::string("\xC1\xF3\xF5\xE3\xE0\xEB\xF2\xE5\xF0\xE8\xFF"), 3000);
  }

  // A recording in progress is a call begin: the row turns green within a second; a
  // number file of the service becomes the line's number.
  void callBeginAndNumberReachTheRow() {
    QVERIFY(window_);
    QTableWidget* conf = window_->Devices()->Conf();
    vl::RecordingName name;
    name.start = {2026, 12, 17, 10, 0, 0};
    name.serial = kQt;
    name.line = "2";
    recording_ = root_->TempDataDir() / *vl::BuildRecordingName(name);
    {
      auto header = vl::BuildPcmHeader(0);
      std::ofstream(recording_, std::ios::binary).write(reinterpret_cast<const char*>(header.data()), header.size());
    }
    QTRY_COMPARE_WITH_TIMEOUT(conf->item(qtRow_, 1)->background().color(), kBusyRow, 1000);
    // The service writes a number file for every digit dialled; the server pushes each
    // one as soon as it sees it, and the line ends with the whole number.
    const std::string dialled = "5551234";
    for (std::size_t n = 1; n <= dialled.size(); ++n) {
      auto numberName = vl::BuildLineFileName({vl::LineFileKind::Number, kQt, 2, static_cast<int>(n)});
      auto record = vl::EncodeNumberRecord(dialled.substr(0, n), true);
      QVERIFY(!vl::WriteExchangeFile(root_->ServerDir() / *numberName, record));
    }
    // An analog number carries no second text: the number shows in the direction column.
    QTRY_COMPARE_WITH_TIMEOUT(conf->item(qtRow_, 4)->text(), QString("Вх.: 5551234"), 3000);
    auto numberFilesLeft = [this] {
      int left = 0;
      for (const auto& e : fs::directory_iterator(root_->ServerDir()))
        left += e.path().filename().string().rfind("numberqt", 0) == 0;
      return left;
    };
    QTRY_COMPARE_WITH_TIMEOUT(numberFilesLeft(), 0, 3000);
    QTest::qWait(300);
    QCOMPARE(conf->item(qtRow_, 4)->text(), QString("Вх.: 5551234"));
  }

  void liveListeningStartsAndStops() {
    QVERIFY(window_);
    QVERIFY(!recording_.empty());
    QTableWidget* conf = window_->Devices()->Conf();
    QTest::mouseClick(conf->viewport(), Qt::LeftButton, {}, conf->visualItemRect(conf->item(qtRow_, 0)).center());
    QVERIFY(test::RequestsDone(*window_));
    QVERIFY(window_->Listen().active);
    for (int i = 0; i < 20 && window_->Audio().BytesPlayed() == 0; ++i) {
      std::ofstream(recording_, std::ios::binary | std::ios::app).write(std::string(8000, '\x80').data(), 8000);
      QTest::qWait(250);
    }
    QTRY_VERIFY_WITH_TIMEOUT(window_->Audio().BytesPlayed() > 0, 5000);
    QTest::mouseClick(conf->viewport(), Qt::LeftButton, {}, conf->visualItemRect(conf->item(qtRow_, 0)).center());
    QVERIFY(test::RequestsDone(*window_));
    QVERIFY(!window_->Listen().active);
    QTRY_VERIFY_WITH_TIMEOUT(window_->Listen().gate.IsSet(), 5000);
  }

  void aPushFromAnotherAddressIsRefused() {
    QVERIFY(window_);
    PushFrom("127.0.0.2", window_->PushPort(), std::string("b\0", 2) + std::string(kQt) + std::string(17, '\0'));
    QTest::qWait(200);
    QVERIFY(output_->Logged("refused a push from 127.0.0.2"));
  }

  // The service enters a recorder plugged in after the login into a free QT record; the
  // server's device list brings it to the devices page with its panel and four rows.
  void aRecorderEnteredLaterGetsItsPanelAndRows() {
    QVERIFY(window_);
    QTableWidget* conf = window_->Devices()->Conf();
    const int rows = conf->rowCount();
    const char* serial = "KORVID_QT101699";
    fs::path qt = root_->ManagerDir() / "QT";
    QVERIFY(vl::WriteDeviceField(qt, vl::DeviceFileKind::Qt, 1, vl::kOnlineMarkOffset, std::string(1, vl::kMarkOn)));
    QVERIFY(vl::WriteDeviceField(qt, vl::DeviceFileKind::Qt, 1, vl::kSerialOffset, vl::EncodeSerialField(serial)));
    QTRY_VERIFY_WITH_TIMEOUT(window_->findChild<QWidget*>(QString("z") + serial), 10000);
    QCOMPARE(conf->rowCount(), rows + 4);
    for (int n = 0; n < 4; ++n) QCOMPARE(conf->item(rows + n, 2)->text(), QString::number(n + 1));
  }
};

QTEST_MAIN(ServerLoginTest)
#include "ServerLoginTest.moc"
