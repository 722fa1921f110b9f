#include "manager/CtiTh.h"

#include <filesystem>

#include "common/DchRecord.h"
#include "common/Names.h"
#include "common/platform/Cp1251.h"
#include "common/platform/FileModes.h"
#include "common/platform/WholeFile.h"
#include "manager/ManagerLog.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

constexpr int kOpenAttempts = 100;
constexpr int kDeleteAttempts = 10;
constexpr std::chrono::milliseconds kAttemptPause{100};
// More than any exchange file of the folder holds: a larger file is refused as it stands.
constexpr std::size_t kReadLimit = 4096;

// One line appended to a log of the manager folder; a log that does not open loses the line.
void AppendLogLine(const std::string& path, const std::string& cp1251) {
  AppendToLog(path, Cp1251ToUtf8(cp1251), 1, kLogFileMode);
}

bool Remove(const std::string& path) {
  std::error_code ec;
  return fs::remove(path, ec) || !ec;
}

}  // namespace

CtiTh::CtiTh(std::string serviceFolder, std::string managerFolder, CallInfoTables& tables,
             const SettingsStore& settings, Clock& clock)
    : TThread(&clock),
      serviceFolder_(std::move(serviceFolder)),
      managerFolder_(std::move(managerFolder)),
      tables_(tables),
      clock_(clock),
      calls_(tables, clock,
             {.ctiLogging = [&settings] { return settings.Snapshot().ctiLogging; },
              .ctiLog = [path = managerFolder_ + "/" + std::string(names::kCtiLog)](
                            const std::string& line) { AppendLogLine(path, line); },
              .log = [](const std::string& message) { LogManager(message); }}),
      watch_(std::make_unique<WatchFolder>(serviceFolder_, WatchFilter::LastWrite)) {}

CtiTh::~CtiTh() { TerminateAndWait(); }

void CtiTh::TerminatedSet() { watch_->Stop(); }

void CtiTh::Execute() {
  std::error_code ec = watch_->Run([this](const WatchRecord& r) { HandleCtiFile(r.name); });
  if (ec) LogManager("the telephony intake's watch of the VLService folder ended: " + ec.message());
}

void CtiTh::HandleCtiFile(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return;
  const std::string path = serviceFolder_ + "/" + std::string(name);
  if (name.starts_with(names::kDchFilePrefix))
    HandleDchFile(path, name);
  else if (ParseCtiEventFileName(name))
    HandleEventFile(path, name);
}

void CtiTh::HandleDchFile(const std::string& path, std::string_view name) {
  std::optional<DchFileName> fileName = ParseDchFileName(name);
  if (!fileName) return;  // not ours
  std::error_code ec;
  std::optional<std::string> bytes = ReadWholeFile(path, kReadLimit, ec);
  if (!bytes && ec == std::errc::no_such_file_or_directory) return;
  Remove(path);
  std::optional<DchRecord> record;
  if (bytes)
    record = ParseDchRecord(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (!record) {
    LogManager(std::string("line data file ") + std::string(name) + " dropped: " +
               (bytes ? "not a line data record (" + std::to_string(bytes->size()) + " bytes)" : ec.message()));
    return;
  }
  tables_.AddDchRow({record->code, record->firstText, record->secondText, fileName->serial});
  AppendLogLine(managerFolder_ + "/" + std::string(names::kDchLog),
                DchLogLine(record->code, record->firstText, record->secondText));
}

void CtiTh::HandleEventFile(const std::string& path, std::string_view name) {
  std::optional<CtiEventFileName> fileName = ParseCtiEventFileName(name);
  std::error_code ec;
  std::optional<std::string> bytes;
  for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
    bytes = ReadWholeFile(path, kReadLimit, ec);
    // Gone is gone (read already, or never whole); other failures may pass.
    if (bytes || ec == std::errc::no_such_file_or_directory || ec == std::errc::file_too_large) break;
    if (attempt == kOpenAttempts || !clock_.SleepFor(kAttemptPause, StopToken())) break;
  }
  if (!bytes && ec == std::errc::no_such_file_or_directory) return;
  for (int attempt = 1; attempt <= kDeleteAttempts && !Remove(path); ++attempt)
    if (attempt == kDeleteAttempts || !clock_.SleepFor(kAttemptPause, StopToken())) break;
  std::optional<CtiEventFields> fields;
  if (bytes)
    fields = ParseCtiEventRecord(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (!fields) {
    LogManager(std::string("call event file ") + std::string(name) + " dropped: " +
               (bytes ? "not a call event (" + std::to_string(bytes->size()) + " bytes)" : ec.message()));
    return;
  }
  switch (fileName->kind) {
    case CtiEventKind::CallData: calls_.CallData(*fields); break;
    case CtiEventKind::ChangeData: calls_.ChangeData(*fields); break;
    case CtiEventKind::DeleteData: calls_.DeleteData(*fields); break;
    case CtiEventKind::StateData:
    case CtiEventKind::ChangeOutData:
    case CtiEventKind::ChangeInData: break;
  }
}

}  // namespace vl
