// The shared state of VLHttp (its main form, TForm1): what the request handlers and the
// watcher threads have in common, and the locks that guard it. Nothing else is shared.
//
// Lock order: SettingsLock, CtiLock, RingingLock, OnlineListEvent (inside OnlineConsoles).
// A holder of a later lock never waits for an earlier one; ListenLock is never held with
// another. Nobody holds any of them while reading from or writing to a console: read the
// request's fields first, copy what you need under the lock, write without it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/SettingsFile.h"
#include "common/SqlServerIni.h"
#include "common/platform/Mutex.h"
#include "common/platform/Process.h"
#include "common/platform/TThread.h"
#include "server/OnlineList.h"
#include "server/RecordQuery.h"
#include "server/ServerOptions.h"

namespace vl::server {

// A line with a recording in progress (reported busy at login). Line: the line's number
// as the recording's name gives it (QC: two-digit code such as 21).
struct RecordingLine {
  std::string DeviceSerial;
  std::uint8_t Line = 0;

  friend bool operator==(const RecordingLine&, const RecordingLine&) = default;
};

// What the telephony monitor last reported for a line.
struct CtiLineCall {
  std::string LineId;
  std::string Number;
  std::string ShownNumber;
  std::uint8_t Direction = 0;
  std::chrono::milliseconds Arrived{0};  // steady time of the call-event watcher's clock
};

// A ringing QT line.
struct incqt {
  std::string DeviceSerial;
  std::int32_t LineIndex = 0;  // 0-based; line number LineIndex + 1
  bool InCall = false;         // the last push for the line was a call begin
};

// A console listening live. The listener owns everything else; StopEvent wakes it after
// "s" has removed the entry (whatever the listener waits on: a WatchFolder::Stop, ...).
struct Online {
  std::string ConsoleAddress;
  std::function<void()> StopEvent;
};

class ServerForm {
 public:
  // managerFolder: the install root's VLManager folder; serverFolder: VLHttp's own.
  ServerForm(std::string managerFolder, std::string serverFolder, ServerOptions options);
  ~ServerForm();
  ServerForm(const ServerForm&) = delete;
  ServerForm& operator=(const ServerForm&) = delete;

  // Set once at construction, read freely.
  const std::string ManagerFolder;
  const std::string ServerFolder;
  const ServerOptions Options;

  // Users (Settings.Users, the administrator first), the general settings and the two held
  // storage formats as the file `data` holds them; the SQL Server settings; the service
  // start type seen by the last login; the telephony monitor's thread and process; the
  // lines with a recording in progress.
  Mutex SettingsLock;
  UsersAndSettingsFile Settings GUARDED_BY(SettingsLock);
  SqlServerSettings Sql GUARDED_BY(SettingsLock);
  bool ServiceAutoStartOn GUARDED_BY(SettingsLock) = false;
  std::unique_ptr<TThread> CtiWatcher GUARDED_BY(SettingsLock);
  ProcessHandle CtiProcess GUARDED_BY(SettingsLock);
  std::vector<RecordingLine> RecordingLines GUARDED_BY(SettingsLock);

  Mutex CtiLock;
  std::vector<CtiLineCall> CtiLineCalls GUARDED_BY(CtiLock);  // oldest first

  Mutex RingingLock;
  std::vector<incqt> RingingLines GUARDED_BY(RingingLock);

  // OnlineAddresses/OnlineNames with their guard OnlineListEvent.
  OnlineList OnlineConsoles;

  Mutex ListenLock;
  std::vector<Online> ListenSessions GUARDED_BY(ListenLock);

  // The query index of each call database, made at its first query.
  PeriodIndexes QueryIndexes;

  // Written during start-up only, read freely afterwards: the language names and every
  // text, row by row, languages in column order (CP1251).
  std::vector<std::string> LanguageNames;
  std::vector<std::string> AllLanguageTexts;

  // Paths of the manager folder's files.
  std::string ManagerPath(std::string_view name) const;
  std::string ServerPath(std::string_view name) const;
};

using TForm1 = ServerForm;

}  // namespace vl::server
