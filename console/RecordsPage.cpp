#include "console/RecordsPage.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

#include "common/platform/Registry.h"
#include "console/MessageBox.h"
#include "console/ReportView.h"
#include "console/core/ConsoleLog.h"
#include "console/core/ConsoleRequests.h"
#include "console/core/QueryResultReader.h"
#include "console/core/RecordRequests.h"
#include "console/core/RecordSearch.h"
#include "console/core/ServerClient.h"

namespace vl::console {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Reads of a query result are asked for in pieces of at most this size.
constexpr std::size_t kResultPiece = 1 << 16;

}  // namespace

RecordsPage::RecordsPage(QWidget* window, RecordsContext context)
    : QObject(window), window_(window), context_(std::move(context)) {
  grid_ = new RecordsGrid(window);
  grid_->hide();
  model_ = new RecordsModel(table_, context_.entry, this);
  grid_->setModel(model_);
  grid_->ApplyColumnWidths();
  grid_->Header()->keys = [this]() -> const std::vector<SortKey>& { return table_.SortKeys(); };
  form3_ = new QueryDialog(window);
  find_ = new FindDialog(window);
  sinkFactory_ = [] { return std::make_unique<QtPlaybackSink>(); };
  form4_ = new PlayerWindow(window, [this] { return sinkFactory_(); });
  temps_ = TempRecordings::Open(Registry());

  popupMenu2_ = new QMenu(grid_);
  popupMenu2_->setObjectName("PopupMenu2");
  auto add = [this](const char* name, void (RecordsPage::*slot)()) {
    QAction* a = popupMenu2_->addAction(QString());
    a->setObjectName(name);
    if (slot) connect(a, &QAction::triggered, this, slot);
    return a;
  };
  auto separator = [this](const char* name) { popupMenu2_->addSeparator()->setObjectName(name); };
  add("N13", &RecordsPage::ListenInPlayer);
  add("N1", &RecordsPage::ListenDefault);
  add("N7", &RecordsPage::ListenWith);
  separator("N8");
  add("N12", &RecordsPage::ShowFind);
  separator("N11");
  add("N2", &RecordsPage::DeleteSelected);
  add("N6", &RecordsPage::SaveSelected);
  separator("N9");
  add("N10", &RecordsPage::ToggleKeep)->setCheckable(true);
  separator("N14");
  add("Excel1", nullptr);  // the export belongs to the report page
  connect(popupMenu2_, &QMenu::aboutToShow, this, &RecordsPage::UpdateMenu);

  connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    popupMenu2_->popup(grid_->viewport()->mapToGlobal(pos));
  });
  connect(grid_, &RecordsGrid::RowPressed, this, &RecordsPage::Pressed);
  connect(grid_, &RecordsGrid::CurrentMoved, this, &RecordsPage::CurrentMoved);
  connect(grid_, &RecordsGrid::RowDoubleClicked, this, &RecordsPage::DoubleClicked);
  connect(grid_, &RecordsGrid::SelectAllPressed, this, [this] {
    if (!HasRecords()) return;
    table_.SelectAll();
    model_->RowsChanged();
  });
  connect(grid_->Header(), &RecordsHeader::HeaderPressed, this, &RecordsPage::HeaderPressed);
  connect(model_, &RecordsModel::CommentEdited, this, &RecordsPage::CommitComment);
  connect(grid_, &RecordsGrid::CommentTyped, this, &RecordsPage::CommentTyped);
  connect(grid_, &RecordsGrid::LeftPressed, this, &RecordsPage::LeftPressed);
  connect(grid_, &RecordsGrid::EditCancelled, this, [this] { commentTyped_ = QPersistentModelIndex(); });
  connect(find_, &FindDialog::FindPressed, this, &RecordsPage::FindNext);
  connect(find_, &QDialog::finished, grid_, [this] { grid_->setFocus(); });

  prompts.query = [this] { return form3_->exec() == QDialog::Accepted; };
  prompts.confirm = [this](const QString& text, const QString& caption) {
    return QMessageBox::question(window_, caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  prompts.saveName = [this] {
    return QFileDialog::getSaveFileName(window_, QString(), QString(), QStringLiteral("*.wav"));
  };
  prompts.folder = [this] { return QFileDialog::getExistingDirectory(window_, QEntry(137)); };
  prompts.openWith = [this](std::vector<DesktopApp> apps, const std::string& file) {
    OpenWithDialog dialog(window_, std::move(apps));
    if (dialog.exec() != QDialog::Accepted) return std::vector<std::string>{};
    return dialog.Command(file);
  };
  report_ = new ReportView(window, this, table_, context_);
  ApplyLanguage();
}

RecordsPage::~RecordsPage() {
  // Downloads end before their folder of temporary files goes.
  for (auto& job : jobs_) delete job.data();
  jobs_.clear();
  form4_->CloseFile();
  if (defaultPlayer_) defaultPlayer_->disconnect(this);
  // The widgets live on the window but read this page's table and texts.
  delete form4_;
  delete find_;
  delete form3_;
  delete grid_;
}

void RecordsPage::SetSinkFactory(PlaybackSinkFactory factory) { sinkFactory_ = std::move(factory); }

QAction* RecordsPage::Action(const char* name) const {
  for (QAction* a : popupMenu2_->actions())
    if (a->objectName() == name) return a;
  return nullptr;
}

void RecordsPage::ApplyLanguage() {
  const std::pair<const char*, int> entries[] = {{"N13", 165}, {"N1", 96},  {"N7", 97},  {"N12", 98},
                                                 {"N2", 99},   {"N6", 100}, {"N10", 101}, {"Excel1", 151}};
  for (const auto& [name, n] : entries) Action(name)->setText(QEntry(n));
  form3_->ApplyLanguage(context_.entry);
  find_->ApplyLanguage(context_.entry);
  model_->HeadersChanged();
  grid_->ApplyColumnWidths();
  if (report_) report_->ApplyLanguage();
}

void RecordsPage::Message(const QString& text) { ShowMessage(window_, text); }

bool RecordsPage::HasRecords() const { return table_.RowCount() > 0 && !table_.ReportShown(); }

std::optional<std::size_t> RecordsPage::CurrentRow() const {
  QModelIndex i = grid_->currentIndex();
  if (!i.isValid() || static_cast<std::size_t>(i.row()) >= table_.RowCount()) return std::nullopt;
  return static_cast<std::size_t>(i.row());
}

std::optional<std::size_t> RecordsPage::CommandRow() const {
  // Ctrl clicks can leave the current cell on a row that is not selected; the one
  // highlighted row is the one the operator means.
  if (table_.Selected().size() == 1) return table_.Selected()[0];
  return CurrentRow();
}

bool RecordsPage::Send(const std::string& bytes) {
  try {
    SendRequest(context_.host(), bytes, kDefaultTimeout);
    return true;
  } catch (const ConnectionError& e) {
    Message(Q(e.what()));
    return false;
  }
}

// --- Query ---------------------------------------------------------------------------

void RecordsPage::NewQuery() {
  table_.SetPlayedRow(std::nullopt);
  form3_->Prepare(table_.Query());
  if (!prompts.query()) return;
  SendQuery(form3_->Form());
}

void RecordsPage::SendQuery(const QueryForm& form) {
  grid_->CommitEdit();
  context_.setCaption(QStringLiteral("VLConsole"));
  std::string request = table_.BeginQuery(form);
  report_->Leave();
  model_->RowsChanged();
  model_->HeadersChanged();
  context_.enableNewQuery(false);
  // The database answers with its progress first; the window follows it until the rows come.
  if (context_.databaseMode && context_.databaseMode()) {
    context_.showProgress(QEntry(164));
    progressShown_ = true;
  }
  context_.setCaption(QStringLiteral("VLConsole - ") + QEntry(127));
  try {
    SendRequest(context_.host(), request, kDefaultTimeout);
  } catch (const ConnectionError& e) {
    table_.QueryNotSent();
    HideProgress();
    context_.enableNewQuery(true);
    context_.setCaption(QStringLiteral("VLConsole"));
    Message(Q(e.what()));
    return;
  }
  table_.QuerySent(form);
  context_.showGrid();
}

void RecordsPage::PreviousQuery() {
  if (!table_.RecordsShown() && !table_.ReportShown()) return;
  context_.setCaption(table_.ReportShown() ? report_->Caption() : QStringLiteral("VLConsole"));
  context_.showGrid();
  grid_->setFocus();
}

void RecordsPage::ClearSelection() {
  table_.ClearSelection();
  model_->RowsChanged();
}

void RecordsPage::Caption(std::int64_t count, bool running) {
  context_.setCaption(QStringLiteral("VLConsole - %1 %2%3").arg(count).arg(QEntry(107), running ? "..." : ""));
}

void RecordsPage::ReadQueryResult(FieldConnection& stream) {
  QueryResultReader reader;
  std::string piece;
  try {
    while (reader.GetState() == QueryResultReader::State::Reading) {
      piece.resize(std::min(reader.Missing(), kResultPiece));
      stream.ReadExact(piece.data(), piece.size());
      QueryResultProgress p = reader.Feed(piece);
      if (p.Progress || p.ProgressDone) {
        int percent = p.Progress.value_or(100);
        bool done = p.ProgressDone;
        QMetaObject::invokeMethod(this, [this, percent, done] { Progress(percent, done); }, Qt::QueuedConnection);
      }
      if (p.CaptionCount) {
        std::int64_t count = *p.CaptionCount;
        bool running = p.CaptionRunning;
        QMetaObject::invokeMethod(this, [this, count, running] { Caption(count, running); }, Qt::QueuedConnection);
      }
    }
  } catch (const ConnectionError& e) {
    reader.EndOfStream();
    Log("query", std::string("the result broke off: ") + e.what());
  }
  bool complete = reader.GetState() == QueryResultReader::State::Complete;
  if (!complete && reader.GetState() == QueryResultReader::State::Failed) Log("query", "the result could not be read");
  auto rows = std::make_shared<std::vector<RecordRow>>(reader.TakeRows());
  std::int64_t count = complete ? reader.RowCount() : static_cast<std::int64_t>(rows->size());
  QMetaObject::invokeMethod(
      this, [this, rows, count, complete] { ShowResult(std::move(*rows), count, complete); }, Qt::QueuedConnection);
}

void RecordsPage::ShowResult(std::vector<RecordRow> rows, std::int64_t count, bool complete) {
  // A result that broke off still ends the query, with the rows that came.
  (void)complete;
  HideProgress();
  table_.ShowResult(std::move(rows));
  model_->Reset();
  grid_->ApplyColumnWidths();
  grid_->scrollToTop();
  context_.enableNewQuery(true);
  Caption(count, false);
  emit ResultShown();
}

void RecordsPage::Progress(int percent, bool done) {
  if (!progressShown_) return;
  context_.moveProgress(percent);
  if (done) HideProgress();
}

void RecordsPage::HideProgress() {
  if (!progressShown_) return;
  progressShown_ = false;
  context_.hideProgress();
}

void RecordsPage::AddNewRecord(const NewRecordPush& push) {
  auto at = table_.AddRecord(NewRecordOf(push));
  Log("records", "new record " + push.lineName + " " + push.dateTime +
                     (at ? " shown in row " + std::to_string(*at + 1) : std::string(" not shown")));
  if (at) model_->RowInserted(*at);
}

// --- Grid ------------------------------------------------------------------------------

void RecordsPage::Pressed(int row, int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  (void)column;
  if (!HasRecords() || row < 0) return;
  auto r = static_cast<std::size_t>(row);
  if (button == Qt::LeftButton) {
    if (modifiers & Qt::ShiftModifier) table_.ExtendSelection(r);
    else if (modifiers & Qt::ControlModifier) table_.ToggleSelected(r);
    else table_.SelectOnly(r);
    table_.SetPlayedRow(std::nullopt);
  } else if (button == Qt::RightButton) {
    // A right click on a selected row keeps the selection for the menu; with Ctrl an
    // unselected row joins it.
    if (!table_.IsSelected(r)) {
      if (modifiers & Qt::ControlModifier) table_.ToggleSelected(r);
      else table_.SelectOnly(r);
      table_.SetPlayedRow(std::nullopt);
    }
  }
  model_->RowsChanged();
}

void RecordsPage::CurrentMoved(int row, int column, Qt::KeyboardModifiers modifiers) {
  (void)column;
  if (!HasRecords() || row < 0) return;
  if (modifiers & Qt::ControlModifier) table_.ToggleSelected(static_cast<std::size_t>(row));
  else table_.SelectOnly(static_cast<std::size_t>(row));
  table_.SetPlayedRow(std::nullopt);
  model_->RowsChanged();
}

void RecordsPage::HeaderPressed(int column, bool ctrl) {
  if (!HasRecords()) return;
  // The header keeps no focus, so an open editor would stay on a row that the sort moves.
  LeftPressed();
  table_.ClickHeader(column, ctrl);
  model_->Reordered();
  model_->HeadersChanged();
  grid_->Header()->viewport()->update();
}

void RecordsPage::CommitComment(std::size_t row, const QString& text) {
  if (row >= table_.RowCount()) return;
  std::string comment = text.toStdString();
  if (comment == table_.Rows()[row].Comment) {
    // Typed back to the old text: Enter, Up and Down end the edit; a later press sends it.
    if (grid_->CommitByKey()) commentTyped_ = QPersistentModelIndex();
    return;
  }
  commentTyped_ = QPersistentModelIndex();
  // A comment the server did not take is not shown as saved.
  if (!Send(BuildSetCommentRequest(table_.Rows()[row], comment))) return;
  table_.SetComment(row, comment);
  model_->RowsChanged();
}

void RecordsPage::CommentTyped(int row) {
  if (row >= 0 && static_cast<std::size_t>(row) < table_.RowCount())
    commentTyped_ = QPersistentModelIndex(model_->index(row, kColumnComment));
}

void RecordsPage::SendComment(std::size_t row) {
  if (row < table_.RowCount()) Send(BuildSetCommentRequest(table_.Rows()[row], table_.Rows()[row].Comment));
}

void RecordsPage::LeftPressed() {
  if (!HasRecords()) return;
  // The editor's text first, so that a changed comment goes out once and last.
  grid_->CommitEdit();
  if (!commentTyped_.isValid()) return;
  auto row = static_cast<std::size_t>(commentTyped_.row());
  commentTyped_ = QPersistentModelIndex();
  SendComment(row);
}

void RecordsPage::UpdateMenu() {
  UserRights rights = context_.rights();
  RecordsMenuState m = table_.MenuState(rights, CommandRow());
  for (QAction* a : popupMenu2_->actions()) a->setVisible(!m.ReportOnly || a->objectName() == "Excel1");
  for (const char* name : {"N13", "N1", "N7"}) Action(name)->setEnabled(m.Listen);
  Action("N6")->setEnabled(m.Save);
  Action("N2")->setEnabled(m.Delete);
  Action("N10")->setEnabled(m.Keep);
  Action("N10")->setChecked(m.KeepChecked);
  Action("N12")->setEnabled(m.Find);
  Action("Excel1")->setEnabled(m.Export);
}

void RecordsPage::DoubleClicked(int row) {
  (void)row;
  if (table_.ReportShown() || table_.Selected().size() != 1) return;
  if (preferDefaultPlayer_) ListenDefault();
  else ListenInPlayer();
}

// --- Downloads and listening -------------------------------------------------------------

void RecordsPage::StartDownload(std::vector<DownloadItem> items, bool listening, AfterDownload then) {
  TransferOptions options;
  options.host = context_.host();
  options.port = ServerPort();
  options.inactivity = inactivity_;
  auto* job = new DownloadJob(std::move(items), options, this);
  jobs_.emplace_back(job);
  QPointer<QProgressDialog> progress;
  if (listening) {
    if (listenJob_) listenJob_->Cancel();  // the newer listening wins
    listenJob_ = job;
  }
  // Shown only when a download takes a while; its button cancels the job.
  progress = new QProgressDialog(QEntry(164), QEntry(81), 0, 0, window_);
  progress->setObjectName("DownloadProgress");
  progress->setWindowModality(Qt::NonModal);
  progress->setMinimumDuration(500);
  progress->setAutoReset(false);
  progress->setAutoClose(false);
  connect(progress, &QProgressDialog::canceled, job, &DownloadJob::Cancel);
  connect(job, &DownloadJob::Finished, this, [this, job, progress, listening, then = std::move(then)] {
    if (progress) progress->deleteLater();
    std::erase_if(jobs_, [job](const QPointer<DownloadJob>& j) { return j == job || j.isNull(); });
    const auto& items = job->Items();
    if (listening && listenJob_ != job) {  // a newer listening took over
      job->deleteLater();
      return;
    }
    // One download tells its failure; several stay silent (the log has them).
    if (items.size() == 1 && items[0].result != TransferResult::Ok && items[0].result != TransferResult::Cancelled)
      Message(QEntry(126));
    then(items);
    job->deleteLater();
    emit DownloadsFinished();
  });
  job->Start();
}

void RecordsPage::ListenInPlayer() {
  auto row = CommandRow();
  if (!row) return;
  preferDefaultPlayer_ = false;
  form4_->CloseFile();
  table_.MarkListened(*row);
  model_->RowsChanged();
  std::filesystem::path path = temps_->ListenPath();
  temps_->Remember(path);
  StartDownload({DownloadItem{table_.Rows()[*row], path}}, true, [this, path, row](const auto& items) {
    if (items[0].result != TransferResult::Ok) return;
    table_.SetPlayedRow(row);
    if (!form4_->OpenAndPlay(path)) {
      Message(QEntry(126));
      return;
    }
    form4_->show();
    emit ListenStarted();
  });
}

void RecordsPage::StartDefaultPlayer(const std::filesystem::path& file) {
  std::vector<std::string_view> mimes(std::begin(kWaveMimeTypes), std::end(kWaveMimeTypes));
  auto dirs = ApplicationDirs();
  auto apps = AppsForMime(dirs, mimes);
  auto chosen = apps.begin();
  if (auto id = DefaultAppId(ConfigDirs(), dirs, mimes)) {
    auto it = std::find_if(apps.begin(), apps.end(), [&](const DesktopApp& a) { return a.id == *id; });
    if (it != apps.end()) chosen = it;
  }
  if (chosen == apps.end()) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(Q(file.string())));
    return;
  }
  std::vector<std::string> args = LaunchArguments(*chosen, file.string());
  QStringList rest;
  for (std::size_t i = 1; i < args.size(); ++i) rest << Q(args[i]);
  if (!defaultPlayer_) defaultPlayer_ = new QProcess(this);
  defaultPlayer_->setProgram(Q(args[0]));
  defaultPlayer_->setArguments(rest);
  defaultPlayer_->setProcessChannelMode(QProcess::ForwardedChannels);
  defaultPlayer_->start();
}

void RecordsPage::ListenDefault() {
  auto row = CommandRow();
  if (!row) return;
  preferDefaultPlayer_ = true;
  form4_->CloseFile();
  form4_->hide();
  table_.MarkListened(*row);
  model_->RowsChanged();
  // The previous player lets go of the file before it is written again.
  if (defaultPlayer_ && defaultPlayer_->state() != QProcess::NotRunning) {
    defaultPlayer_->kill();
    defaultPlayer_->waitForFinished(3000);
  }
  std::filesystem::path path = temps_->ListenPath();
  temps_->Remember(path);
  StartDownload({DownloadItem{table_.Rows()[*row], path}}, true, [this, path, row](const auto& items) {
    if (items[0].result != TransferResult::Ok) return;
    table_.SetPlayedRow(row);
    StartDefaultPlayer(path);
    emit ListenStarted();
  });
}

void RecordsPage::ListenWith() {
  auto row = CommandRow();
  if (!row) return;
  std::filesystem::path path = temps_->NextOpenWithPath();
  temps_->Remember(path);
  StartDownload({DownloadItem{table_.Rows()[*row], path}}, true, [this, path](const auto& items) {
    if (items[0].result != TransferResult::Ok) return;
    std::vector<std::string_view> mimes(std::begin(kWaveMimeTypes), std::end(kWaveMimeTypes));
    std::vector<std::string> command = prompts.openWith(AppsForMime(ApplicationDirs(), mimes), path.string());
    if (command.empty()) return;
    QStringList rest;
    for (std::size_t i = 1; i < command.size(); ++i) rest << Q(command[i]);
    if (!QProcess::startDetached(Q(command[0]), rest)) Log("open with", "cannot start " + command[0]);
    emit ListenStarted();
  });
}

void RecordsPage::SaveSelected() {
  if (!HasRecords()) return;
  const auto& selected = table_.Selected();
  std::vector<DownloadItem> items;
  if (selected.size() == 1) {
    auto path = SaveAsPath(prompts.saveName().toStdString());
    if (!path) return;
    items.push_back({table_.Rows()[selected[0]], *path});
  } else {
    QString folder = prompts.folder();
    if (folder.isEmpty()) return;
    std::vector<const RecordRow*> rows;
    for (std::size_t r : selected) rows.push_back(&table_.Rows()[r]);
    auto paths = FolderSavePaths(folder.toStdString(), rows);
    if (!CreateDayFolders(paths)) {
      Message(QEntry(138));
      return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (paths[i]) items.push_back({*rows[i], *paths[i]});
  }
  if (items.empty()) return;
  StartDownload(std::move(items), false, [](const auto&) {});
}

// --- Record edits --------------------------------------------------------------------------

void RecordsPage::ToggleKeep() {
  auto row = CommandRow();
  if (!row) return;
  bool keep = table_.Rows()[*row].KeepMark == 0;
  Action("N10")->setChecked(keep);
  if (!Send(BuildKeepRecordRequest(table_.Rows()[*row], keep))) return;
  table_.SetKeepMark(*row, keep);
}

void RecordsPage::DeleteSelected() {
  const auto& selected = table_.Selected();
  if (!HasRecords() || selected.empty()) return;
  bool one = selected.size() == 1;
  if (!prompts.confirm(QEntry(one ? 128 : 130), QEntry(one ? 129 : 131))) return;
  UserRights rights = context_.rights();
  if (!rights.IsAdmin && !rights.CanDeleteRecords) return;
  grid_->CommitEdit();
  std::vector<const RecordRow*> rows;
  for (std::size_t r : selected) rows.push_back(&table_.Rows()[r]);
  if (!Send(BuildDeleteRecordsRequest(rows))) return;
  table_.RemoveSelected();
  model_->Reset();
}

// --- Find ------------------------------------------------------------------------------------

void RecordsPage::ShowFind() {
  find_->show();
  find_->raise();
}

void RecordsPage::FindNext() {
  if (!HasRecords()) return;
  QModelIndex current = grid_->currentIndex();
  int column = current.isValid() ? current.column() : 0;
  std::size_t from = current.isValid() ? static_cast<std::size_t>(current.row()) : 0;
  std::string pattern = find_->Pattern().trimmed().toStdString();
  auto found = FindRecordRow(table_.RowCount(), from, find_->Down(), pattern, find_->WholeWord(),
                             [this, column](std::size_t r) { return CellText(table_.Rows()[r], column); });
  if (!found) {
    Message(QEntry(141) + " \"" + Q(pattern) + "\"");
    return;
  }
  QModelIndex target = model_->index(static_cast<int>(*found), column);
  grid_->setCurrentIndex(target);
  grid_->scrollTo(target);
  table_.SelectOnly(*found);
  model_->RowsChanged();
}

}  // namespace vl::console
