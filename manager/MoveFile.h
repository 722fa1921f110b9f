// The mover: the intake of one finished recording. It decides whether the recording is kept,
// binds the numbers the readers collected, and stores it with its notice and rows.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "common/CallsSchema.h"
#include "manager/CallInfoTables.h"
#include "manager/IntakeStore.h"
#include "manager/ManagerSettings.h"
#include "manager/NoticeWriter.h"

namespace vl {

struct MoveJob {
  std::string recordingName;  // in TempData, mark '0'
  std::string lineName;       // CP1251, trimmed
  bool isQtFamily = false;
};

// One open connection per call database, kept between rows: opening and closing per row
// would checkpoint the log at every close.
class RecordsConnection {
 public:
  // Inserts (or, recovering, inserts unless present) one row. False and a reason on failure.
  bool Write(const std::string& path, const CallRow& row, bool recovering, bool* inserted, std::string* error);

 private:
  std::mutex mutex_;
  std::string path_;  // guarded by mutex_
  SqliteDb db_;       // guarded by mutex_
};

struct ManagerContext {
  std::string managerFolder;
  std::string tempData;
  SettingsStore* settings = nullptr;
  CallInfoTables* tables = nullptr;
  NoticeWriter* notices = nullptr;
  RecordsConnection* records = nullptr;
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

// Whether a recording with these bound extensions is kept by the number filter.
bool PassesNumberFilter(const ManagerSettings& settings, const std::vector<std::string>& extensions);

// Notice and rows on the current settings, for the intake and its recovery.
IntakeEffects MakeIntakeEffects(ManagerContext& context);

// The whole run over one recording.
void RunMoveFile(const MoveJob& job, ManagerContext& context);

}  // namespace vl
