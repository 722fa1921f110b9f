#include "server/ThreadScan.h"

#include <chrono>
#include <filesystem>
#include <optional>

#include "common/ConsoleField.h"
#include "common/Names.h"
#include "common/NewRecordNotice.h"
#include "common/RecordingName.h"
#include "common/platform/Cp1251.h"
#include "common/platform/Mutex.h"
#include "common/platform/NamedMutex.h"
#include "common/platform/WholeFile.h"
#include "server/LinePushes.h"
#include "server/RecordVisibility.h"
#include "server/ServerForm.h"

namespace vl::server {
namespace {

constexpr std::size_t kMaxAnsiName = 259;
constexpr std::chrono::milliseconds kNoticeLockWait{5000};
constexpr std::chrono::milliseconds kRetryPause{20};
constexpr int kAttempts = 100;

std::optional<std::uint8_t> LineNumber(std::string_view text) {
  std::optional<std::int64_t> v = ParseFieldNumber(text);
  if (!v || *v < 0 || *v > 255) return std::nullopt;
  return static_cast<std::uint8_t>(*v);
}

// The notice's bytes, retried while it exists but cannot be read; nullopt when it is gone.
std::optional<std::string> ReadNotice(const std::string& path, Clock& clock) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) clock.SleepFor(kRetryPause);
    std::error_code ec;
    if (std::optional<std::string> bytes = ReadFileStart(path, kNewRecordNoticeSize, ec)) return bytes;
    if (ec == std::errc::no_such_file_or_directory) return std::nullopt;
  }
  return std::nullopt;
}

void DeleteNotice(const std::string& path, Clock& clock) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) clock.SleepFor(kRetryPause);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (!ec) return;
  }
}

}  // namespace

TempDataEvent ClassifyTempDataChange(WatchAction action, std::string_view name, bool catchUp) {
  TempDataEvent e;
  if (name.empty() || name.size() > kMaxAnsiName) return e;
  if (name.size() > 40) {
    FormatResult<RecordingName> recording = ParseRecordingName(name);
    if (!recording || recording->mark == RecordingMark::Piece) return e;
    if (action == WatchAction::Added) e.kind = TempDataEvent::CallBegin;
    else if (action == WatchAction::RenamedNewName) e.kind = TempDataEvent::CallEnd;
    else if (action == WatchAction::Modified && catchUp) e.kind = TempDataEvent::CatchUp;
    else return e;
    e.Serial = std::move(recording->serial);
    e.Line = std::move(recording->line);
    return e;
  }
  if (action == WatchAction::Modified && name[0] == 'p') e.kind = TempDataEvent::Notice;
  return e;
}

ThreadScan::ThreadScan(ServerForm& form)
    : FolderWatcherThread("ThreadScan", form.ManagerPath(names::kTempData),
                          WatchFilter::FileName | WatchFilter::DirName | WatchFilter::LastWrite,
                          WatchOptions{.subfolders = true}),
      form_(form),
      tempData_(WatchedFolder()) {}

ThreadScan::~ThreadScan() { TerminateAndWait(); }

void ThreadScan::OnTempDataChanged(const WatchRecord& record) {
  std::string name = Utf8ToCp1251(record.name);
  TempDataEvent event = ClassifyTempDataChange(record.action, name, catchUp_);
  switch (event.kind) {
    case TempDataEvent::CallBegin:
    case TempDataEvent::CallEnd:
      CallBeginOrEnd(event);
      break;
    case TempDataEvent::CatchUp:
      CatchUp(event);
      break;
    case TempDataEvent::Notice:
      NewRecordNotice(record.name);
      break;
    case TempDataEvent::None:
      break;
  }
}

void ThreadScan::CallBeginOrEnd(const TempDataEvent& event) {
  const bool begin = event.kind == TempDataEvent::CallBegin;
  std::optional<std::uint8_t> line = LineNumber(event.Line);
  {
    MutexLock ringing(form_.RingingLock);
    if (begin && line) {
      auto& lines = form_.RingingLines;
      auto it = std::find_if(lines.begin(), lines.end(), [&](const incqt& e) {
        return e.DeviceSerial == event.Serial && e.LineIndex == static_cast<std::int32_t>(*line) - 1;
      });
      if (it != lines.end()) lines.erase(it);
    }
    BroadcastPush(form_, begin ? CallBeginPush(event.Serial, event.Line) : CallEndPush(true, event.Serial, event.Line),
                  PushAck::Read);
  }
  if (line) {
    MutexLock settings(form_.SettingsLock);
    auto& lines = form_.RecordingLines;
    RecordingLine pair{event.Serial, *line};
    auto it = std::find(lines.begin(), lines.end(), pair);
    if (begin && it == lines.end()) lines.push_back(pair);
    if (!begin && it != lines.end()) lines.erase(it);
  }
  catchUp_ = false;
}

void ThreadScan::CatchUp(const TempDataEvent& event) {
  std::optional<std::uint8_t> line = LineNumber(event.Line);
  if (!line) return;
  MutexLock settings(form_.SettingsLock);
  RecordingLine pair{event.Serial, *line};
  if (std::find(form_.RecordingLines.begin(), form_.RecordingLines.end(), pair) == form_.RecordingLines.end())
    form_.RecordingLines.push_back(pair);
}

void ThreadScan::NewRecordNotice(const std::string& diskName) {
  const std::string path = tempData_ + "/" + diskName;
  std::optional<std::string> notice;
  {
    // Notices arrive whole (written under a temporary name), so one is read even when
    // VLManager keeps the lock too long; a lock not obtained is not released.
    NamedMutex mutex(names::kNoticeLock);
    NamedMutexGuard guard(mutex, kNoticeLockWait);
    notice = ReadNotice(path, GetClock());
    if (!notice) return;
    DeleteNotice(path, GetClock());
  }
  // Every user's visibility at this moment, so the walk never waits for SettingsLock.
  std::optional<VisibilitySnapshot> users;
  {
    MutexLock settings(form_.SettingsLock);
    users.emplace(form_.Settings.Users);
  }
  const std::string extensions = NoticeExtensions(*notice);
  BroadcastPush(form_, NewRecordPush(*notice), PushAck::Read, [&](const OnlineEntry& console) {
    return users->SeesExtensions(console.LoginName, extensions);
  });
}

}  // namespace vl::server
