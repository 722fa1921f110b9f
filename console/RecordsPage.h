// The records page of the main window: the grid Rec over the shown query result, the
// record-selection dialog, the records menu (listen, open with, find, delete, save, keep
// mark), the comment column, the sort by header clicks, the find dialog, the playback
// window, and the query results and new records that the server pushes.
#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/FieldConnection.h"
#include "console/DownloadJob.h"
#include "console/PlaybackSink.h"
#include "console/RequestRunner.h"
#include "console/PlayerWindow.h"
#include "console/RecordDialogs.h"
#include "console/RecordsGrid.h"
#include "console/RecordsModel.h"
#include "console/core/DesktopApps.h"
#include "console/core/PushMessages.h"
#include "console/core/RecordDownload.h"
#include "console/core/RecordTable.h"

namespace vl::console {

class ReportView;

// What the page needs of its window.
struct RecordsContext {
  std::function<std::string(int)> entry;        // language entry n
  std::function<UserRights()> rights;
  std::function<std::string()> host;            // ServerHost
  std::function<void()> showGrid;               // hides the other pages, shows Rec
  std::function<void(bool)> enableNewQuery;     // Label6
  std::function<void(const QString&)> setCaption;
  std::function<bool()> databaseMode;           // the server answers queries from its database
  // The progress window Form8: shown with a caption and the bar at 0, moved, hidden.
  std::function<void(const QString& caption)> showProgress;
  std::function<void(int percent)> moveProgress;
  std::function<void()> hideProgress;
  RequestRunner* requests = nullptr;            // where the report's request runs
};

// The operator's answers; tests replace them.
struct RecordsPrompts {
  std::function<bool()> query;  // runs the selection dialog; true on OK
  std::function<bool(const QString& text, const QString& caption)> confirm;
  std::function<QString()> saveName;  // empty: cancelled
  std::function<QString()> folder;    // empty: cancelled
  // The program and arguments to open a file with; empty: cancelled.
  std::function<std::vector<std::string>(std::vector<DesktopApp> apps, const std::string& file)> openWith;
};

class RecordsPage : public QObject {
  Q_OBJECT
 public:
  RecordsPage(QWidget* window, RecordsContext context);
  ~RecordsPage() override;

  RecordsGrid* Grid() const { return grid_; }
  RecordsModel* Model() const { return model_; }
  const RecordTable& Table() const { return table_; }
  PlayerWindow* Player() const { return form4_; }
  QueryDialog* Dialog() const { return form3_; }
  FindDialog* Finder() const { return find_; }
  QMenu* Menu() const { return popupMenu2_; }
  QAction* Action(const char* name) const;
  TempRecordings* Temporaries() const { return temps_.get(); }
  ReportView* Report() const { return report_; }  // the report view and the export

  RecordsPrompts prompts;
  void SetSinkFactory(PlaybackSinkFactory factory);
  void SetInactivityTimeout(std::chrono::milliseconds timeout) { inactivity_ = timeout; }

  void ApplyLanguage();

  // Left menu: new query (Label6), previous query (Label7), the records label (Label1).
  void NewQuery();
  void SendQuery(const QueryForm& form);
  void PreviousQuery();
  void ClearSelection();

  // From a push connection's thread: reads the query result and shows it.
  void ReadQueryResult(FieldConnection& stream);
  // On the window's thread.
  void AddNewRecord(const NewRecordPush& push);

  // The records menu.
  void ListenInPlayer();  // N13
  void ListenDefault();   // N1
  void ListenWith();      // N7
  void SaveSelected();    // N6
  void ToggleKeep();      // N10
  void DeleteSelected();  // N2
  void ShowFind();        // N12
  void FindNext();
  void DoubleClicked(int row);
  void UpdateMenu();

  // The comment of a row as edited in its cell: sent when it changed. After typing that
  // ended in the same text, the next left press in the grid sends it all the same;
  // Enter, Up and Down do not.
  void CommitComment(std::size_t row, const QString& text);
  void CommentTyped(int row);
  void LeftPressed();
  // Grid presses, as the grid reports them.
  void Pressed(int row, int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  void CurrentMoved(int row, int column, Qt::KeyboardModifiers modifiers);
  void HeaderPressed(int column, bool ctrl);
  std::optional<std::size_t> CurrentRow() const;
  // The row that listening and the keep mark act on.
  std::optional<std::size_t> CommandRow() const;

 signals:
  void ResultShown();
  void DownloadsFinished();
  void ListenStarted();

 private:
  using AfterDownload = std::function<void(const std::vector<DownloadItem>&)>;
  void StartDownload(std::vector<DownloadItem> items, bool listening, AfterDownload then);
  void ShowResult(std::vector<RecordRow> rows, std::int64_t count, bool complete);
  void Caption(std::int64_t count, bool running);
  void Progress(int percent, bool done);
  void HideProgress();
  bool Send(const std::string& bytes);
  void SendComment(std::size_t row);
  void StartDefaultPlayer(const std::filesystem::path& file);
  std::string Entry(int n) const { return context_.entry(n); }
  QString QEntry(int n) const { return QString::fromStdString(context_.entry(n)); }
  void Message(const QString& text);
  bool HasRecords() const;

  QWidget* window_;
  RecordsContext context_;
  RecordTable table_;
  RecordsGrid* grid_;
  RecordsModel* model_;
  QueryDialog* form3_;
  FindDialog* find_;
  PlayerWindow* form4_;
  QMenu* popupMenu2_;
  std::unique_ptr<TempRecordings> temps_;
  PlaybackSinkFactory sinkFactory_;
  QProcess* defaultPlayer_ = nullptr;
  bool preferDefaultPlayer_ = false;
  bool progressShown_ = false;  // Form8 is up for the running query
  QPersistentModelIndex commentTyped_;  // comment cell typed into and not yet sent
  std::chrono::milliseconds inactivity_ = kDownloadInactivity;
  QPointer<DownloadJob> listenJob_;
  std::vector<QPointer<DownloadJob>> jobs_;
  ReportView* report_ = nullptr;
};

}  // namespace vl::console
