// The mover: the intake of one finished recording. It decides whether the recording is kept,
// binds the numbers the readers collected, and stores it with its notice and rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/CallsSchema.h"
#include "common/platform/Clock.h"
#include "common/platform/Mutex.h"
#include "manager/CallInfoTables.h"
#include "manager/IntakeReports.h"
#include "manager/IntakeStore.h"
#include "manager/ManagerSettings.h"
#include "manager/NoticeWriter.h"

namespace vl {

struct MoveJob {
  std::string recordingName;  // in TempData, mark '0'
  std::string lineName;       // CP1251, trimmed
  bool isQtFamily = false;
  // Only its journal is to be resumed: no device file names its line any more.
  bool resumeOnly = false;
};

// One open connection per call database, kept between rows: opening and closing per row
// would checkpoint the log at every close.
class RecordsConnection {
 public:
  // Inserts (or, recovering, inserts unless present) one row. False and a reason on failure.
  bool Write(const std::string& path, const CallRow& row, bool recovering, bool* inserted, std::string* error);

 private:
  Mutex mutex_;
  std::string path_ GUARDED_BY(mutex_);
  SqliteDb db_ GUARDED_BY(mutex_);
};

struct ManagerContext {
  std::string managerFolder;
  std::string tempData;
  SettingsStore* settings = nullptr;
  CallInfoTables* tables = nullptr;
  NoticeWriter* notices = nullptr;
  RecordsConnection* records = nullptr;
  IntakeReports* reports = nullptr;  // none: every report is logged
  Clock* clock = &SystemClock::Instance();
};

// The values the mover reads from a recording's name (positions of the recording layout).
struct RecordingFields {
  std::string callKey;   // "dd.mm.yyyy hh mm ss"
  std::string dayText;   // yyyymmdd
  std::string timeText;  // "hh mm ss"
  std::string deviceSerial;
  std::string lineText;  // two characters, "7." made "07"
};
std::optional<RecordingFields> ReadRecordingFields(std::string_view name);

// <line name with \ / | : * ? " < > made '0'><hhmmss>.wav, the line name converted to UTF-8.
std::string StoredRecordingName(std::string_view lineName, std::string_view timeText);
// The line name as a stored name carries it (CP1251 in, UTF-8 out).
std::string StoredLineName(std::string_view lineName);

// Whether a recording with these bound extensions is kept by the number filter.
bool PassesNumberFilter(const ManagerSettings& settings, const std::vector<std::string>& extensions);

// Notice, rows and reports on the current settings, for the intake of one recording and its
// resumption. A row that is not written is reported ("disk full" when that is why).
IntakeEffects MakeIntakeEffects(ManagerContext& context, const std::string& recordingName);

// The whole run over one recording: the resumption of its journal when it has one, else its
// intake. The caller makes sure that no other run of the same recording is at work.
void RunMoveFile(const MoveJob& job, ManagerContext& context);

}  // namespace vl
