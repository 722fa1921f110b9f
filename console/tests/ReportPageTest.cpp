// The call report and the spreadsheet export against the real VLHttp on loopback: a
// temporary install root with calls in Records.db, the console logged in through its
// connect dialog; the written workbooks are read back independently.
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "common/Password.h"
#include "common/SettingsFile.h"
#include "common/SettingsScramble.h"
#include "common/platform/Process.h"
#include "common/platform/Socket.h"
#include "console/MainWindow.h"
#include "console/MessageBox.h"
#include "console/ReportView.h"
#include "console/tests/XlsxReader.h"
#include "server/LanguageDb.h"
#include "console/tests/WindowFixture.h"
#include "tests/support/InstallRoot.h"
#include "tests/support/TempDir.h"

using namespace vl::console;
using vl::console::test::ReadXlsx;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::uint16_t FreePort() {
  vl::TcpListener a;
  a.Listen("127.0.0.1", 0);
  return a.Port();
}

}  // namespace

class ReportPageTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<vl::test::InstallRoot> root_;
  std::unique_ptr<vl::test::TempDir> out_;
  sqlite3* db_ = nullptr;
  vl::ProcessHandle server_;
  std::unique_ptr<MainWindow> window_;
  QStringList messages_;
  QByteArray serverPort_;

  RecordsPage* Page() { return window_->Records(); }
  ReportView* Report() { return Page()->Report(); }
  QAbstractItemModel* Shown() { return Page()->Grid()->model(); }
  QStringList Row(int row) {
    QStringList out;
    for (int c = 0; c < Shown()->columnCount(); ++c) out << Shown()->index(row, c).data().toString();
    return out;
  }
  QStringList Headers() {
    QStringList out;
    for (int c = 0; c < Shown()->columnCount(); ++c) out << Shown()->headerData(c, Qt::Horizontal).toString();
    return out;
  }
  void Call(const std::string& co, const std::string& day, const std::string& ext, const std::string& number,
            const std::string& length) {
    std::string sql = "INSERT INTO calls VALUES ('" + co + "','" + day + "','10:00:00','" + length + "','" + ext +
                      "',0,'" + number + "','',' ',0)";
    char* error = nullptr;
    QVERIFY2(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK, error ? error : "");
  }
  // The report through the left menu, as the operator fills Form7.
  void RunReport(QDate from, QDate to, int grouping) {
    ReportDialog* form7 = Report()->Dialog();
    Report()->prompts.dialog = [=] {
      form7->findChild<QDateEdit*>("Date1")->setDate(from);
      form7->findChild<QDateEdit*>("Date2")->setDate(to);
      form7->findChild<QComboBox*>("ComboBox1")->setCurrentIndex(grouping);
      return true;
    };
    QLabel* label3 = window_->findChild<QLabel*>("Label3");
    label3->setEnabled(true);
    QTest::mouseClick(label3, Qt::LeftButton);
    QVERIFY(test::RequestsDone(*window_));
  }
  // The records menu as it opens: the visible entries, and whether the export is enabled.
  QStringList MenuEntries() {
    emit Page()->Menu()->aboutToShow();
    QStringList out;
    for (QAction* a : Page()->Menu()->actions())
      if (a->isVisible() && !a->isSeparator()) out << a->objectName();
    return out;
  }
  // The records of 5 to 10 March.
  void QueryMarch() {
    QueryForm query;
    query.FromDate = "05.03.2024";
    query.FromTime = "00:00:00";
    query.ToDate = "10.03.2024";
    query.ToTime = "23:59:59";
    QSignalSpy shown(Page(), &RecordsPage::ResultShown);
    Page()->SendQuery(query);
    QVERIFY(shown.wait(10000));
  }
  QString Export(const QString& name) {
    QString path = QString::fromStdString((out_->Path() / name.toStdString()).string());
    Report()->prompts.exportName = [path] { return path; };
    Page()->Action("Excel1")->trigger();
    return path;
  }

 private slots:
  void initTestCase() {
    root_ = std::make_unique<vl::test::InstallRoot>();
    out_ = std::make_unique<vl::test::TempDir>();
    root_->ExportEnvironment();
    fs::path dbFolder = root_->Path() / "db";
    fs::create_directories(dbFolder);
    fs::create_directories(root_->Path() / "store");
    sqlite3_open((dbFolder / "Records.db").c_str(), &db_);
    sqlite3_busy_timeout(db_, 10000);
    sqlite3_exec(db_,
                 "PRAGMA journal_mode=WAL; CREATE TABLE calls (CO TEXT, \"DATE\" TEXT, \"TIME\" TEXT, LENGTH TEXT,"
                 " EXT TEXT, IEXT INTEGER, NUMBER TEXT, CALLERID TEXT, COMMENT TEXT, NOTAUTODEL INTEGER);",
                 nullptr, nullptr, nullptr);

    vl::UsersAndSettingsFile settings;
    vl::UserData admin;
    admin.UserName = "admin";
    admin.Password = vl::HashPassword("pw").value();
    admin.Active = true;
    settings.Users = {admin};
    settings.StorageFolder = (root_->Path() / "store").string();
    settings.DatabaseMode = true;
    settings.DatabaseFolder = dbFolder.string();
    root_->WriteFile("VLManager/data", vl::EncodeSettingsFile(settings, vl::kDefaultSettingsKey));
    QCOMPARE(QString::fromStdString(vl::server::CreateLanguageDb((root_->ManagerDir() / "Language.db").string())),
             QString());

    std::uint16_t port = test::StartServer(*root_, server_);
    QVERIFY2(port != 0, "VLHttp did not open its request port");
    serverPort_ = QByteArray::number(port);

    SetMessageHook([this](const QString& text) { messages_ << text; });
    window_ = std::make_unique<MainWindow>();
    window_->Dialog()->show();
    test::LogIn(*window_, "admin", "pw", "127.0.0.1");
    QVERIFY2(window_->LoggedIn(), qPrintable(messages_.join("; ")));

    // March 2024: extension 101 has an incoming and an outgoing call, 007 one incoming;
    // a call outside the period and one without an extension count nowhere.
    Call("L1", "20240305", "101", "incoming", "00:01:00");
    Call("L1", "20240306", "101", "5551234", "00:00:30");
    Call("L2", "20240310", "007", "incoming", "00:02:00");
    Call("L2", "20240401", "101", "incoming", "00:05:00");
    Call("L2", "20240311", " ", "incoming", "00:07:00");
  }

  void cleanupTestCase() {
    window_.reset();
    if (server_.Valid()) server_.Terminate(5s);
    sqlite3_close(db_);
    SetMessageHook({});
  }

  void init() { messages_.clear(); }

  void reportPerExtensionAndPerLineInTheGrid() {
    RunReport(QDate(2024, 3, 1), QDate(2024, 3, 31), 0);
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join("; ")));
    QCOMPARE(window_->windowTitle(), QStringLiteral("VLConsole - отчет за 01.03.2024 - 31.03.2024"));
    QVERIFY(Page()->Grid()->isVisible());
    QVERIFY(Page()->Table().ReportShown());
    QCOMPARE(Shown(), static_cast<QAbstractItemModel*>(Report()->Model()));
    QCOMPARE(Headers(), (QStringList{"EXT", "Вх.", "Длительность", "Исх.", "Длительность", "Все", "Длительность"}));
    QCOMPARE(Shown()->rowCount(), 2);
    QCOMPARE(Row(0), (QStringList{"007", "1", "00:02:00", "0", "00:00:00", "1", "00:02:00"}));
    QCOMPARE(Row(1), (QStringList{"101", "1", "00:01:00", "1", "00:00:30", "2", "00:01:30"}));
    QCOMPARE(MenuEntries(), QStringList{"Excel1"});
    QVERIFY(Page()->Action("Excel1")->isEnabled());

    // A header click sorts the report; the second reverses it.
    emit Page()->Grid()->Header()->HeaderPressed(5, false);
    QCOMPARE(Row(0).value(0), QString("007"));
    emit Page()->Grid()->Header()->HeaderPressed(5, false);
    QCOMPARE(Row(0).value(0), QString("101"));
    QCOMPARE(Report()->Table().SortKeys().size(), 1u);

    // Per line: column 0 reads CO.
    RunReport(QDate(2024, 3, 1), QDate(2024, 3, 31), 1);
    QCOMPARE(Headers().value(0), QString("CO"));
    QCOMPARE(Shown()->rowCount(), 2);
    QCOMPARE(Row(0), (QStringList{"L1", "1", "00:01:00", "1", "00:00:30", "2", "00:01:30"}));
    QCOMPARE(Row(1), (QStringList{"L2", "1", "00:02:00", "0", "00:00:00", "1", "00:02:00"}));
    QVERIFY(Report()->Table().SortKeys().empty());

    // The previous-query entry shows the report again under its caption.
    window_->setWindowTitle("VLConsole");
    Page()->PreviousQuery();
    QCOMPARE(window_->windowTitle(), QStringLiteral("VLConsole - отчет за 01.03.2024 - 31.03.2024"));

    // No server: the error is told and the grid keeps the report it showed.
    qputenv("VOCALON_SERVER_PORT", QByteArray::number(FreePort()));
    RunReport(QDate(2024, 4, 1), QDate(2024, 4, 30), 0);
    qputenv("VOCALON_SERVER_PORT", serverPort_);
    QCOMPARE(messages_.size(), 1);
    QVERIFY(messages_[0].contains("cannot connect"));
    QCOMPARE(window_->windowTitle(), QStringLiteral("VLConsole - отчет за 01.03.2024 - 31.03.2024"));
    QCOMPARE(Row(0).value(0), QString("L1"));

    // A period without calls: one empty row, nothing to export.
    RunReport(QDate(2020, 1, 1), QDate(2020, 1, 2), 0);
    QCOMPARE(Shown()->rowCount(), 1);
    QCOMPARE(Row(0), QStringList(7, QString()));
    QCOMPARE(MenuEntries(), QStringList{"Excel1"});
    QVERIFY(!Page()->Action("Excel1")->isEnabled());

    // A query result that arrives after the report was asked for leaves the report shown.
    QueryForm query;
    query.FromDate = "05.03.2024";
    query.FromTime = "00:00:00";
    query.ToDate = "10.03.2024";
    query.ToTime = "23:59:59";
    QSignalSpy shown(Page(), &RecordsPage::ResultShown);
    Page()->SendQuery(query);
    Report()->Show(ReportForm{"01.03.2024", "31.03.2024", ReportGrouping::Extension});
    QVERIFY(shown.wait(10000));
    QVERIFY(test::RequestsDone(*window_));
    QVERIFY(Page()->Table().ReportShown());
    QCOMPARE(Shown(), static_cast<QAbstractItemModel*>(Report()->Model()));
    QCOMPARE(Row(0).value(0), QString("007"));
    QCOMPARE(window_->windowTitle(), QStringLiteral("VLConsole - отчет за 01.03.2024 - 31.03.2024"));
    QVERIFY(Page()->Grid()->columnWidth(2) >= 95);

    // A new query leaves the report view.
    QueryMarch();
    QVERIFY(!Page()->Table().ReportShown());
    QCOMPARE(Shown(), static_cast<QAbstractItemModel*>(Page()->Model()));
    QCOMPARE(Headers().value(0), QStringLiteral("НАЗВАНИЕ ЛИНИИ"));
    QCOMPARE(Shown()->rowCount(), 3);
    QVERIFY(MenuEntries().size() > 1);
  }

  void exportWritesEitherViewAsText() {
    // The records view: seven columns without the comment, the fixed Russian headers.
    QueryMarch();
    QString records = Export("records");
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join("; ")));
    auto sheet = ReadXlsx(records + ".xlsx");
    QVERIFY(sheet.ok);
    QCOMPARE(sheet.sheetCount, 1);
    QCOMPARE(sheet.Row(1, 8), (QStringList{"ЛИНИЯ", "ДАТА", "ВРЕМЯ", "ДЛИННА", "ВН. НОМЕР", "НАБР. НОМЕР",
                                           "ОПР. НОМЕР", ""}));
    QCOMPARE(sheet.Row(2, 8), (QStringList{"L2", "10.03.2024", "10:00:00", "00:02:00", "007", "incoming", "", ""}));
    QCOMPARE(sheet.Row(4, 7).value(5), QString("incoming"));
    QVERIFY(sheet.Row(5, 7).join("").isEmpty());
    QCOMPARE(vl::console::test::NotText(sheet), QString());
    const double recordWidths[] = {7, 10, 10, 10, 13, 15, 14};
    QVERIFY(sheet.widths.size() >= 7);
    for (int c = 0; c < 7; ++c)
      QVERIFY2(sheet.widths[c] >= recordWidths[c] && sheet.widths[c] < recordWidths[c] + 1,
               qPrintable(QString("column %1: %2").arg(c).arg(sheet.widths[c])));

    // The report view: all seven report columns under the report's own headers; a name
    // that ends in .xlsx keeps it, and an older file of that name is replaced.
    RunReport(QDate(2024, 3, 1), QDate(2024, 3, 31), 1);
    fs::path older = out_->Path() / "report.xlsx";
    std::ofstream(older) << "older";
    Export("report.xlsx");
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join("; ")));
    sheet = ReadXlsx(QString::fromStdString(older.string()));
    QVERIFY(sheet.ok);
    QCOMPARE(sheet.Row(1, 7), (QStringList{"CO", "Вх.", "Длительность", "Исх.", "Длительность", "Все", "Длительность"}));
    QCOMPARE(sheet.Row(2, 7), (QStringList{"L1", "1", "00:01:00", "1", "00:00:30", "2", "00:01:30"}));
    QCOMPARE(sheet.Row(3, 7), (QStringList{"L2", "1", "00:02:00", "0", "00:00:00", "1", "00:02:00"}));
    QCOMPARE(vl::console::test::NotText(sheet), QString());
    const double reportWidths[] = {7, 7, 15, 7, 15, 7, 15};
    for (int c = 0; c < 7; ++c) QVERIFY(sheet.widths[c] >= reportWidths[c] && sheet.widths[c] < reportWidths[c] + 1);

    // A file that cannot be written: "Ошибка", and what was there stays as it was.
    fs::create_directories(out_->Path() / "taken.xlsx" / "inside");
    Export("taken.xlsx");
    QCOMPARE(messages_, QStringList{QStringLiteral("Ошибка")});
    QVERIFY(fs::is_directory(out_->Path() / "taken.xlsx" / "inside"));
    for (const auto& e : fs::directory_iterator(out_->Path()))
      QVERIFY2(e.path().filename().string()[0] != '.', e.path().c_str());

    // Cancelled save dialog: nothing at all.
    messages_.clear();
    Report()->prompts.exportName = [] { return QString(); };
    Page()->Action("Excel1")->trigger();
    QVERIFY(messages_.isEmpty());
  }
};

QTEST_MAIN(ReportPageTest)
#include "ReportPageTest.moc"
