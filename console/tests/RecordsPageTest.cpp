// The records page against the real VLHttp on loopback: a temporary install root with a
// call database and stored recordings, the console logged in through its connect dialog.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "common/ConsoleField.h"
#include "common/NewRecordNotice.h"
#include "common/Password.h"
#include "common/RecordInfoBlock.h"
#include "common/SettingsFile.h"
#include "common/SettingsScramble.h"
#include "common/audio/FormatCatalogue.h"
#include "common/audio/FormatConverter.h"
#include "common/WavHeader.h"
#include "common/platform/Process.h"
#include "common/platform/Socket.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHome.h"
#include "console/MainWindow.h"
#include "console/MessageBox.h"
#include "console/core/ConsoleLog.h"
#include "console/core/ServerClient.h"
#include "server/LanguageDb.h"
#include "console/tests/WindowFixture.h"
#include "tests/support/InstallRoot.h"

using namespace vl::console;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Two seconds of a gliding tone, as 16-bit samples.
std::vector<std::uint8_t> Tone(int channels) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < 16000; ++i) {
    auto v = static_cast<std::int16_t>(8000 * std::sin(i * (0.05 + i * 0.000002)));
    for (int c = 0; c < channels; ++c) {
      out.push_back(static_cast<std::uint8_t>(v & 0xFF));
      out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
  }
  return out;
}

// A stored recording of the format: header, audio, the 200-byte tail.
std::string StoredRecording(const vl::WaveFormat& format) {
  vl::WaveFormat pcm{1, format.channels, 8000, 16000u * format.channels,
                            static_cast<std::uint16_t>(2 * format.channels), 16, {}};
  std::vector<std::uint8_t> data;
  if (format.formatTag == 1 && format.bitsPerSample == 16) {
    data = Tone(format.channels);
  } else {
    auto converter = vl::audio::FormatConverter::Open(pcm, format);
    if (!converter) return {};
    converter->Convert(Tone(format.channels), data);
    converter->Finish(data);
  }
  auto header = vl::BuildWaveHeader(format, static_cast<std::uint32_t>(data.size()));
  std::string file(header.begin(), header.end());
  file.append(data.begin(), data.end());
  return file + vl::MakeStoredTail(vl::BuildRecordInfoBlock("5551234", "101", "777"));
}

}  // namespace

class RecordsPageTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<vl::test::InstallRoot> root_;
  fs::path store_, dbFolder_;
  sqlite3* db_ = nullptr;
  vl::ProcessHandle server_;
  std::unique_ptr<MainWindow> window_;
  QStringList messages_;

  RecordsPage* Page() { return window_->Records(); }
  RecordsModel* Model() { return Page()->Model(); }
  QString Cell(int row, int column) { return Model()->index(row, column).data().toString(); }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    QVERIFY2(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK, error ? error : "");
  }
  std::string Column(const std::string& column, const std::string& co, const std::string& date) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, ("SELECT " + column + " FROM calls WHERE CO=?1 AND \"DATE\"=?2").c_str(), -1, &s, nullptr);
    sqlite3_bind_text(s, 1, co.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, date.c_str(), -1, SQLITE_TRANSIENT);
    std::string out = "<none>";
    if (sqlite3_step(s) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return out;
  }
  // A row of the call database and, when given, its stored file (VoiceData/yyyymmdd/<line><hhmmss>.wav).
  void AddRecord(const std::string& co, const std::string& yyyymmdd, const std::string& time,
                 const std::string& file = {}, const std::string& length = "00:00:02") {
    Exec("INSERT INTO calls VALUES ('" + co + "','" + yyyymmdd + "','" + time + "','" + length +
         "','101',0,'5551234','777',' ',0)");
    if (file.empty()) return;
    std::string hhmmss = time.substr(0, 2) + time.substr(3, 2) + time.substr(6, 2);
    WriteAll(store_ / "VoiceData" / yyyymmdd / (co + hhmmss + ".wav"), file);
  }
  void Query(const std::string& from, const std::string& to, bool openEnd = false) {
    QueryForm form;
    form.FromDate = from;
    form.FromTime = "00:00:00";
    form.UseTo = !openEnd;
    form.ToDate = to;
    form.ToTime = "23:59:59";
    QSignalSpy shown(Page(), &RecordsPage::ResultShown);
    Page()->SendQuery(form);
    QVERIFY(shown.wait(10000));
  }
  void Choose(int row) {
    Page()->Grid()->setCurrentIndex(Model()->index(row, 0));
    Page()->Pressed(row, 0, Qt::LeftButton, Qt::NoModifier);
  }
  std::string Stored(const std::string& co, const std::string& yyyymmdd, const std::string& hhmmss) {
    return ReadAll(store_ / "VoiceData" / yyyymmdd / (co + hhmmss + ".wav"));
  }
  QueryForm Day(const std::string& date) {
    QueryForm form;
    form.FromDate = form.ToDate = date;
    form.FromTime = "00:00:00";
    form.ToTime = "23:59:59";
    return form;
  }
  // The comment editor of a row, opened as the operator opens it.
  QLineEdit* EditComment(int row) {
    RecordsGrid* grid = Page()->Grid();
    QModelIndex cell = Model()->index(row, kColumnComment);
    grid->setFocus();
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(cell));
    if (editor) {
      editor->setFocus();
      QTest::keyClick(editor, Qt::Key_End);  // type after the text, not over it
    }
    return editor;
  }
  void ClickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
    RecordsGrid* grid = Page()->Grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, grid->visualRect(Model()->index(row, 0)).center());
  }
  // Requests go to a port that takes connections and never reads them.
  struct ServerPortSwap {
    QByteArray saved = qgetenv("VOCALON_SERVER_PORT");
    explicit ServerPortSwap(std::uint16_t port) { qputenv("VOCALON_SERVER_PORT", QByteArray::number(port)); }
    ~ServerPortSwap() { qputenv("VOCALON_SERVER_PORT", saved); }
  };

 private slots:
  void initTestCase() {
    root_ = std::make_unique<vl::test::InstallRoot>();
    root_->ExportEnvironment();
    // Only the programs this test registers are offered.
    qputenv("XDG_DATA_DIRS", QByteArray((vl::test::TestHome() / "none").c_str()));
    store_ = root_->Path() / "store";
    dbFolder_ = root_->Path() / "db";
    fs::create_directories(store_ / "VoiceData");
    fs::create_directories(dbFolder_);
    fs::create_directories(root_->TempDataDir());
    sqlite3_open((dbFolder_ / "Records.db").c_str(), &db_);
    sqlite3_busy_timeout(db_, 10000);
    Exec("PRAGMA journal_mode=WAL; CREATE TABLE calls (CO TEXT, \"DATE\" TEXT, \"TIME\" TEXT, LENGTH TEXT,"
         " EXT TEXT, IEXT INTEGER, NUMBER TEXT, CALLERID TEXT, COMMENT TEXT, NOTAUTODEL INTEGER);");

    vl::UsersAndSettingsFile settings;
    vl::UserData admin;
    admin.UserName = "admin";
    admin.Password = vl::HashPassword("pw").value();
    admin.Active = true;
    settings.Users = {admin};
    settings.StorageFolder = store_.string();
    settings.DatabaseMode = true;
    settings.DatabaseFolder = dbFolder_.string();
    root_->WriteFile("VLManager/data", vl::EncodeSettingsFile(settings, vl::kDefaultSettingsKey));
    QCOMPARE(QString::fromStdString(vl::server::CreateLanguageDb((root_->ManagerDir() / "Language.db").string())),
             QString());

    QVERIFY2(test::StartServer(*root_, server_) != 0, "VLHttp did not open its request port");

    SetMessageHook([this](const QString& text) { messages_ << text; });
    window_ = std::make_unique<MainWindow>();
    window_->Dialog()->show();
    test::LogIn(*window_, "admin", "pw", "127.0.0.1");
    QVERIFY2(window_->LoggedIn(), qPrintable(messages_.join("; ")));
    Page()->SetSinkFactory([] { return std::make_unique<NullPlaybackSink>(0); });
  }

  void cleanupTestCase() {
    window_.reset();
    if (server_.Valid()) server_.Terminate(5s);
    sqlite3_close(db_);
    SetMessageHook({});
  }

  void init() { messages_.clear(); }

  void queryFillsTheGridNewestFirst() {
    AddRecord("K1", "20240315", "10:00:00");
    AddRecord("K2", "20240315", "11:00:00");
    AddRecord("K3", "20240315", "12:00:00");
    AddRecord("K4", "20240316", "12:00:00");
    // Through the selection dialog, as the operator fills it.
    QueryDialog* dialog = Page()->Dialog();
    Page()->prompts.query = [dialog] {
      dialog->findChild<QDateEdit*>("Date1")->setDate(QDate(2024, 3, 15));
      dialog->findChild<QTimeEdit*>("Time1")->setTime(QTime(0, 0, 0));
      dialog->findChild<QDateEdit*>("Date2")->setDate(QDate(2024, 3, 15));
      dialog->findChild<QTimeEdit*>("Time2")->setTime(QTime(23, 59, 59));
      return true;
    };
    QSignalSpy shown(Page(), &RecordsPage::ResultShown);
    window_->findChild<QLabel*>("Label6")->setEnabled(true);
    QTest::mouseClick(window_->findChild<QLabel*>("Label6"), Qt::LeftButton);
    QVERIFY(shown.wait(10000));
    QCOMPARE(window_->windowTitle(), QStringLiteral("VLConsole - 3 Записей"));
    QVERIFY(Page()->Grid()->isVisible());
    QCOMPARE(Model()->rowCount(), 3);
    QCOMPARE(Cell(0, 0), QString("K3"));
    QCOMPARE(Cell(1, 0), QString("K2"));
    QCOMPARE(Cell(2, 0), QString("K1"));
    QCOMPARE(Cell(2, 1), QString("15.03.2024"));
    QCOMPARE(Cell(2, 2), QString("10:00:00"));
    QCOMPARE(Cell(2, 5), QString("5551234"));
    QCOMPARE(Model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("НАЗВАНИЕ ЛИНИИ"));
    if (QByteArray shot = qgetenv("VOCALON_SCREENSHOT"); !shot.isEmpty()) {
      Choose(1);
      Page()->HeaderPressed(2, false);
      QTest::qWait(200);
      window_->grab().save(QString::fromLocal8Bit(shot));
      Page()->HeaderPressed(2, false);
    }

    // A header click sorts by line name, ascending; a second reverses it.
    Page()->HeaderPressed(0, false);
    QCOMPARE(Cell(0, 0), QString("K1"));
    Page()->HeaderPressed(0, false);
    QCOMPARE(Cell(0, 0), QString("K3"));

    // Find: the line column from the top row down.
    Choose(0);
    Page()->ShowFind();
    Page()->Finder()->findChild<QLineEdit*>("FindText")->setText("K1");
    Page()->FindNext();
    QCOMPARE(Page()->Grid()->currentIndex().row(), 2);
    Page()->FindNext();
    QCOMPARE(messages_.value(0), QStringLiteral("Не удайтся найти \"K1\""));
    Page()->Finder()->hide();

    // An empty result: one empty row.
    Query("01.01.2001", "01.01.2001");
    QCOMPARE(window_->windowTitle(), QStringLiteral("VLConsole - 0 Записей"));
    QCOMPARE(Model()->rowCount(), 1);
    QCOMPARE(Cell(0, 0), QString());
  }

  void newRecordPushInsertsTheRow() {
    AddRecord("L1", "20240401", "09:00:00");
    Query("01.04.2024", "", true);
    QCOMPARE(Model()->rowCount(), 1);
    vl::NewRecordNotice n{"KORVID_QT101603", "01", "Office", "01.04.2024 10 11 12", "00 01 05",
                          vl::BuildRecordInfoBlock("5551234", "200", "777")};
    fs::path tmp = root_->TempDataDir() / ".play1";
    WriteAll(tmp, vl::EncodeNewRecordNotice(n));
    fs::rename(tmp, root_->TempDataDir() / "play1");
    QTRY_COMPARE_WITH_TIMEOUT(Model()->rowCount(), 2, 10000);
    QCOMPARE(Cell(0, 0), QString("Office"));
    QCOMPARE(Cell(0, 1), QString("01.04.2024"));
    QCOMPARE(Cell(0, 2), QString("10:11:12"));
    QCOMPARE(Cell(0, 3), QString("00:01:05"));
    QCOMPARE(Cell(0, 4), QString("200"));
    QCOMPARE(Cell(1, 0), QString("L1"));
  }

  void saveGivesTheStoredBytes() {
    const vl::WaveFormat alaw{6, 2, 8000, 16000, 2, 8, {}};
    AddRecord("S1", "20240520", "10:00:00", StoredRecording(alaw));
    AddRecord("S2", "20240520", "11:00:00", "this is no wave file at all");
    Query("20.05.2024", "20.05.2024");
    QCOMPARE(Cell(1, 0), QString("S1"));
    vl::test::TempDir out;
    Choose(1);
    Page()->prompts.saveName = [&] { return QString::fromStdString((out.Path() / "call").string()); };
    QSignalSpy done(Page(), &RecordsPage::DownloadsFinished);
    Page()->SaveSelected();
    QVERIFY(done.wait(10000));
    QVERIFY(messages_.isEmpty());
    QCOMPARE(ReadAll(out.Path() / "call.wav"), Stored("S1", "20240520", "100000"));

    // A reply that is no WAV file is a failure: told once, nothing saved or played.
    Choose(0);
    Page()->SaveSelected();
    QVERIFY(done.wait(10000));
    QCOMPARE(messages_, QStringList{QStringLiteral("Ошибка сохранения файла!")});
    QVERIFY(fs::exists(out.Path() / "call.wav"));
    QCOMPARE(ReadAll(out.Path() / "call.wav"), Stored("S1", "20240520", "100000"));
    Page()->ListenInPlayer();
    QVERIFY(done.wait(10000));
    QCOMPARE(messages_.size(), 2);
    QVERIFY(!Page()->Player()->Playing());
    QVERIFY(!fs::exists(Page()->Temporaries()->ListenPath()));

    // Two rows into a folder: a day folder, files named by line and time.
    Page()->Pressed(1, 0, Qt::LeftButton, Qt::ControlModifier);
    Page()->prompts.folder = [&] { return QString::fromStdString(out.Path().string()); };
    messages_.clear();
    Page()->SaveSelected();
    QVERIFY(done.wait(10000));
    QCOMPARE(ReadAll(out.Path() / "20240520" / "S1100000.wav"), Stored("S1", "20240520", "100000"));
    QVERIFY(!fs::exists(out.Path() / "20240520" / "S2110000.wav"));
    QVERIFY(messages_.isEmpty());  // several downloads stay silent
  }

  void commentKeepAndDeleteReachTheServer() {
    const vl::WaveFormat alaw{6, 2, 8000, 16000, 2, 8, {}};
    AddRecord("E1", "20240521", "10:00:00", StoredRecording(alaw));
    AddRecord("E2", "20240521", "11:00:00", StoredRecording(alaw));
    Query("21.05.2024", "21.05.2024");
    QCOMPARE(Cell(0, 0), QString("E2"));

    // The comment through the cell editor; the server applies it after the request closed.
    Choose(0);
    QModelIndex comment = Model()->index(0, kColumnComment);
    QVERIFY(Model()->setData(comment, QString("called back"), Qt::EditRole));
    QTRY_COMPARE(Column("COMMENT", "E2", "20240521"), std::string("called back"));
    QCOMPARE(Cell(0, kColumnComment), QString("called back"));

    Page()->UpdateMenu();
    QVERIFY(Page()->Action("N10")->isEnabled());
    QVERIFY(!Page()->Action("N10")->isChecked());
    Page()->ToggleKeep();
    QTRY_COMPARE(Column("NOTAUTODEL", "E2", "20240521"), std::string("1"));
    Page()->UpdateMenu();
    QVERIFY(Page()->Action("N10")->isChecked());
    Page()->ToggleKeep();
    QTRY_COMPARE(Column("NOTAUTODEL", "E2", "20240521"), std::string("0"));

    QStringList asked;
    Page()->prompts.confirm = [&](const QString& text, const QString&) {
      asked << text;
      return true;
    };
    Page()->Pressed(1, 0, Qt::LeftButton, Qt::ControlModifier);
    Page()->DeleteSelected();
    QCOMPARE(asked, QStringList{QStringLiteral("Вы действительно хотите удалить все выбранные записи?")});
    QTRY_COMPARE(Column("CO", "E1", "20240521"), std::string("<none>"));
    QCOMPARE(Column("CO", "E2", "20240521"), std::string("<none>"));
    QTRY_VERIFY(!fs::exists(store_ / "VoiceData/20240521/E1100000.wav"));
    QCOMPARE(Model()->rowCount(), 1);
    QCOMPARE(Cell(0, 0), QString());
  }

  void databaseQueryShowsItsProgress() {
    AddRecord("P1", "20240525", "10:00:00");
    AddRecord("P2", "20240525", "11:00:00");
    AddRecord("P3", "20240525", "12:00:00");
    QSignalSpy shown(Page(), &RecordsPage::ResultShown);
    Page()->SendQuery(Day("25.05.2024"));
    auto* form8 = window_->findChild<QWidget*>("Form8");
    QVERIFY(form8 && form8->isVisible());
    QCOMPARE(form8->windowTitle(), QStringLiteral("Загрузка…"));
    auto* bar = form8->findChild<QProgressBar*>("ProgressBar1");
    QCOMPARE(bar->value(), 0);
    QSignalSpy moved(bar, &QProgressBar::valueChanged);
    QVERIFY(shown.wait(10000));
    QVERIFY(!form8->isVisible());
    // The server's percentages of three rows, then the end of progress.
    QList<int> values;
    for (const auto& m : moved) values << m.at(0).toInt();
    QCOMPARE(values, (QList<int>{33, 66, 100}));
    QCOMPARE(Model()->rowCount(), 3);

    // A query that cannot be sent takes the window away again.
    {
      vl::TcpListener gone;
      gone.Listen("127.0.0.1", 0);
      std::uint16_t port = gone.Port();
      gone.Close();
      ServerPortSwap swap(port);
      Page()->SendQuery(Day("25.05.2024"));
    }
    QVERIFY(!form8->isVisible());
    QCOMPARE(messages_.size(), 1);
    QVERIFY(window_->findChild<QLabel*>("Label6")->isEnabled());
    QVERIFY(!Page()->Table().QueryRunning());

    // A result that breaks off during its progress hides the window too.
    vl::TcpListener silent;  // takes the request; the result comes from the test
    silent.Listen("127.0.0.1", 0);
    {
      ServerPortSwap swap(silent.Port());
      Page()->SendQuery(Day("25.05.2024"));
    }
    QVERIFY(form8->isVisible());
    QCOMPARE(bar->value(), 0);
    ByteFieldSource broken(vl::PackField("y", 2) + vl::PackField("40", 10));
    Page()->ReadQueryResult(broken);
    QVERIFY(shown.wait(10000));
    QVERIFY(!form8->isVisible());
    QCOMPARE(bar->value(), 40);
    QVERIFY(window_->findChild<QLabel*>("Label6")->isEnabled());
    QVERIFY(!Page()->Table().QueryRunning());
  }

  void commentIsSavedByArrowsAndPresses() {
    AddRecord("C1", "20240526", "10:00:00");
    AddRecord("C2", "20240526", "11:00:00");
    AddRecord("C3", "20240526", "12:00:00");
    Query("26.05.2024", "26.05.2024");
    QCOMPARE(Cell(0, 0), QString("C3"));
    RecordsGrid* grid = Page()->Grid();

    // Down saves the typed comment and moves on.
    QLineEdit* editor = EditComment(1);
    QVERIFY(editor);
    QTest::keyClicks(editor, "called back");
    QTest::keyClick(editor, Qt::Key_Down);
    QCOMPARE(grid->currentIndex().row(), 2);
    QTRY_COMPARE(Column("COMMENT", "C2", "20240526"), std::string("called back"));
    QCOMPARE(Cell(1, kColumnComment), QString("called back"));

    // Up on the first row moves nothing and still saves.
    editor = EditComment(0);
    QTest::keyClicks(editor, "first");
    QTest::keyClick(editor, Qt::Key_Up);
    QTRY_COMPARE(Column("COMMENT", "C3", "20240526"), std::string("first"));

    // A mouse press after typing sends the comment even when the text is back as it was.
    Exec("UPDATE calls SET COMMENT='elsewhere' WHERE CO='C1'");
    editor = EditComment(2);
    QString before = editor->text();
    QTest::keyClicks(editor, "x");
    QTest::keyClick(editor, Qt::Key_Backspace);
    QCOMPARE(editor->text(), before);
    ClickRow(0);
    QTRY_VERIFY(Column("COMMENT", "C1", "20240526") != "elsewhere");
    QCOMPARE(grid->currentIndex().row(), 0);

    // Enter on an unchanged text sends nothing, and the next press neither; a changed
    // text is sent (and refused here, so the cell keeps the saved text).
    vl::TcpListener gone;
    gone.Listen("127.0.0.1", 0);
    std::uint16_t port = gone.Port();
    gone.Close();
    {
      ServerPortSwap swap(port);
      editor = EditComment(1);
      QTest::keyClicks(editor, "z");
      QTest::keyClick(editor, Qt::Key_Backspace);
      QTest::keyClick(editor, Qt::Key_Return);
      QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join("; ")));
      ClickRow(2);
      QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join("; ")));
      editor = EditComment(1);
      QTest::keyClicks(editor, "!");
      QTest::keyClick(editor, Qt::Key_Return);
      QCOMPARE(messages_.size(), 1);
      QCOMPARE(Cell(1, kColumnComment), QString("called back"));
    }

    // A header click ends the edit before the rows move: the text stays with its record.
    editor = EditComment(2);
    QTest::keyClicks(editor, "kept");
    Page()->HeaderPressed(0, false);
    QCOMPARE(Cell(0, 0), QString("C1"));
    QTRY_COMPARE(Column("COMMENT", "C1", "20240526"), std::string("kept"));
    QCOMPARE(Cell(0, kColumnComment), QString("kept"));
    QCOMPARE(Cell(2, kColumnComment), QString("first"));
  }

  void wheelScrollsTenRowsUpToTheLastPage() {
    Page()->PreviousQuery();  // the grid at its place in the window
    RecordsGrid* grid = Page()->Grid();
    int visible = grid->VisibleRows();
    QVERIFY2(visible >= 5, qPrintable(QString::number(visible)));
    // The last page starts at row 25.
    const int rows = visible + 25;
    for (int i = 0; i < rows; ++i) {
      char time[16];
      std::snprintf(time, sizeof time, "10:%02d:%02d", i / 60, i % 60);
      AddRecord("H" + std::to_string(i), "20240527", time);
    }
    Query("27.05.2024", "27.05.2024");
    QCOMPARE(Model()->rowCount(), rows);
    QCOMPARE(grid->VisibleRows(), visible);
    auto wheel = [&](int delta) {
      QPoint at = grid->viewport()->rect().center();
      QWheelEvent event(at, grid->viewport()->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(grid->viewport(), &event);
      return grid->TopRow();
    };
    QCOMPARE(wheel(-120), 10);
    QCOMPARE(wheel(-60), 10);  // half a notch waits for the other half
    QCOMPARE(wheel(-60), 20);
    QCOMPARE(wheel(-120), 25);  // the last row at the bottom, no further
    QCOMPARE(wheel(-120), 25);
    QCOMPARE(grid->rowAt(grid->viewport()->height() - 1), rows - 1);
    QCOMPARE(wheel(120), 15);
    QCOMPARE(wheel(240), 0);
  }

  void keepMarksTheHighlightedRow() {
    AddRecord("G1", "20240528", "10:00:00");
    AddRecord("G2", "20240528", "11:00:00");
    Query("28.05.2024", "28.05.2024");
    // Ctrl clicks leave the current cell on row 1 and only row 0 selected.
    ClickRow(0);
    ClickRow(1, Qt::ControlModifier);
    ClickRow(1, Qt::ControlModifier);
    QCOMPARE(Page()->Grid()->currentIndex().row(), 1);
    QCOMPARE(Page()->Table().Selected(), std::vector<std::size_t>{0});
    Page()->UpdateMenu();
    QVERIFY(Page()->Action("N10")->isEnabled());
    QVERIFY(!Page()->Action("N10")->isChecked());
    Page()->ToggleKeep();
    QTRY_COMPARE(Column("NOTAUTODEL", "G2", "20240528"), std::string("1"));
    QCOMPARE(Column("NOTAUTODEL", "G1", "20240528"), std::string("0"));
    Page()->UpdateMenu();
    QVERIFY(Page()->Action("N10")->isChecked());
  }

  void everyStoredFormatPlaysToItsEnd() {
    std::vector<vl::WaveFormat> formats = {{1, 1, 8000, 8000, 1, 8, {}}, {6, 2, 8000, 16000, 2, 8, {}}};
    for (const auto& entry : vl::audio::FormatCatalogue()) {
      bool seen = std::any_of(formats.begin(), formats.end(), [&](const vl::WaveFormat& f) {
        return f.formatTag == entry.format.formatTag && f.channels == entry.format.channels;
      });
      if (!seen && entry.format.samplesPerSec == 8000) formats.push_back(entry.format);
    }
    QVERIFY(formats.size() >= 8);
    for (std::size_t i = 0; i < formats.size(); ++i) {
      char time[16];
      std::snprintf(time, sizeof time, "10:00:%02d", static_cast<int>(i % 60));
      std::string file = StoredRecording(formats[i]);
      QVERIFY2(!file.empty(), qPrintable(QString("format tag %1").arg(formats[i].formatTag)));
      AddRecord("F" + std::to_string(i), "20240522", time, file);
    }
    Query("22.05.2024", "22.05.2024");
    QCOMPARE(Model()->rowCount(), static_cast<int>(formats.size()));
    PlayerWindow* player = Page()->Player();
    for (int row = 0; row < Model()->rowCount(); ++row) {
      auto& format = formats[formats.size() - 1 - static_cast<std::size_t>(row)];
      QString what = QString("row %1, tag %2, %3 channels").arg(row).arg(format.formatTag).arg(format.channels);
      Choose(row);
      QSignalSpy ended(player, &PlayerWindow::ReachedEnd);
      Page()->ListenInPlayer();
      QVERIFY2(ended.wait(10000), qPrintable(what + ": " + messages_.join("; ")));
      QVERIFY2(player->SampleBytes() > 0, qPrintable(what));
      QCOMPARE(player->BytesPlayed(), player->SampleBytes());
      QCOMPARE(player->Channels(), static_cast<int>(format.channels));
      QVERIFY2(player->DurationMs() >= 1900 && player->DurationMs() <= 2600,
               qPrintable(what + QString(": %1 ms").arg(player->DurationMs())));
      QCOMPARE(player->PositionMs(), player->DurationMs());
      QVERIFY(Page()->Table().IsListened(static_cast<std::size_t>(row)));
    }
    QVERIFY(messages_.isEmpty());
  }

  void openWithRunsTheChosenProgram() {
    const vl::WaveFormat alaw{6, 2, 8000, 16000, 2, 8, {}};
    AddRecord("W1", "20240523", "10:00:00", StoredRecording(alaw));
    Query("23.05.2024", "23.05.2024");
    // A program registered for audio/wav that copies what it was given.
    fs::path copy = vl::test::TestHome() / "opened.wav";
    fs::path script = vl::test::TestHome() / "fake player";
    WriteAll(script, "#!/bin/sh\ncp \"$1\" \"" + copy.string() + ".part\" && mv \"" + copy.string() + ".part\" \"" +
                         copy.string() + "\"\n");
    fs::permissions(script, fs::perms::owner_all);
    fs::path apps = fs::path(qgetenv("XDG_DATA_HOME").toStdString()) / "applications";
    WriteAll(apps / "fakeplayer.desktop", "[Desktop Entry]\nType=Application\nName=Fake Player\nExec=\"" +
                                              script.string() + "\" %f\nMimeType=audio/x-wav;\n");
    WriteAll(apps / "mimeinfo.cache", "[MIME Cache]\naudio/wav=fakeplayer.desktop;\n");
    std::vector<std::string> offered;
    Page()->prompts.openWith = [&](std::vector<DesktopApp> list, const std::string& file) {
      for (auto& a : list) offered.push_back(a.id);
      return list.empty() ? std::vector<std::string>{} : LaunchArguments(list[0], file);
    };
    Choose(0);
    QSignalSpy done(Page(), &RecordsPage::DownloadsFinished);
    Page()->ListenWith();
    QVERIFY(done.wait(10000));
    QCOMPARE(offered, std::vector<std::string>{"fakeplayer.desktop"});
    QTRY_VERIFY_WITH_TIMEOUT(fs::exists(copy), 10000);
    QCOMPARE(ReadAll(copy), Stored("W1", "20240523", "100000"));
    QVERIFY(fs::exists(Page()->Temporaries()->Folder() / "rec1.wav"));

    // The default player is the registered program too.
    fs::remove(copy);
    Page()->ListenDefault();
    QVERIFY(done.wait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(fs::exists(copy), 10000);
    QCOMPARE(ReadAll(copy), Stored("W1", "20240523", "100000"));
  }
};

QTEST_MAIN(RecordsPageTest)
#include "RecordsPageTest.moc"
