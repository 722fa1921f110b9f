#include "manager/ServiceTh.h"

#include <filesystem>
#include <set>

#include "common/DeviceFile.h"
#include "common/DeviceFileAccess.h"
#include "common/Names.h"
#include "common/RecordingName.h"
#include "common/platform/Cp1251.h"
#include "manager/CallInfoTables.h"
#include "manager/ManagerLog.h"

namespace vl {
std::optional<MoveJob> JobForRenamedFile(const std::string& managerFolder, std::string_view name) {
  if (name.find('/') != std::string_view::npos) return std::nullopt;
  std::optional<RecordingNameFields> fields = ReadRecordingNameFields(name);
  if (!fields) return std::nullopt;
  const std::string serial(fields->serial);
  std::optional<int> number = LineNumber(fields->line);
  if (!number) return std::nullopt;
  int index = *number - 1;
  if (serial[8] == 'C') index = 2 * (*number / 10) + *number % 10 - 3;
  std::optional<DeviceFileKind> kind = DeviceFileKindOf(serial);
  if (!kind || index < 0) return std::nullopt;
  std::string file = managerFolder + "/" + std::string(LayoutOf(*kind).name);
  std::optional<std::vector<std::uint8_t>> bytes = ReadDeviceFile(file, *kind);
  if (!bytes) return std::nullopt;
  DeviceFileView view(*kind, *bytes);
  std::optional<std::size_t> record = view.FindSerial(serial);
  if (!record) return std::nullopt;
  std::optional<std::string> lineName = view.Record(*record)->LineName(static_cast<std::size_t>(index));
  if (!lineName) return std::nullopt;
  MoveJob job;
  job.recordingName = std::string(name);
  job.recordingName[0] = '0';
  job.lineName = *lineName;
  job.isQtFamily = serial[8] == 'T';
  return job;
}

ServiceTh::ServiceTh(std::string managerFolder, Sink sink, std::chrono::milliseconds retryInterval,
                     IntakeReports& reports, Clock* clock)
    : TThread(clock),
      managerFolder_(std::move(managerFolder)),
      tempData_(managerFolder_ + "/" + std::string(names::kTempData)),
      sink_(std::move(sink)),
      retryInterval_(retryInterval),
      reports_(reports),
      watch_(std::make_unique<WatchFolder>(tempData_, WatchFilter::FileName | WatchFilter::DirName,
                                           WatchOptions{.subfolders = true})) {}

ServiceTh::~ServiceTh() { TerminateAndWait(); }

void ServiceTh::TerminatedSet() { watch_->Stop(); }

void ServiceTh::ScanTempData() {
  std::set<std::string> recordings;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(tempData_, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!name.empty() && name[0] == '0') recordings.insert(std::move(name));
  }
  std::set<std::string> journals;
  for (std::string& name : OpenIntakes(tempData_)) {
    // A piece of a cut recording is resumed with its cut, under the recording's name.
    if (!name.empty() && name[0] != '1') journals.insert(std::move(name));
  }
  for (std::string& name : OpenCuts(tempData_)) journals.insert(std::move(name));
  recordings.insert(journals.begin(), journals.end());
  for (const std::string& name : recordings) {
    if (Terminated()) return;
    if (std::optional<MoveJob> job = JobForRenamedFile(managerFolder_, name)) {
      sink_(std::move(*job));
    } else if (journals.count(name)) {
      // Its journal says all that is left to do, device files or not.
      MoveJob job;
      job.recordingName = name;
      job.resumeOnly = true;
      sink_(std::move(job));
    } else if (name.size() > 41) {
      reports_.Report(name, "left in TempData: no device file names its line");
    }
  }
}

void ServiceTh::Handle(const WatchRecord& record) {
  if (record.action != WatchAction::RenamedNewName) return;
  if (std::optional<MoveJob> job = JobForRenamedFile(managerFolder_, record.name)) sink_(std::move(*job));
}

void ServiceTh::Execute() {
  ScanTempData();
  auto next = GetClock().Now() + retryInterval_;
  bool watching = true;
  while (!Terminated()) {
    const auto wait = std::max(next - GetClock().Now(), std::chrono::milliseconds(0));
    if (watching) {
      WatchRecord record;
      switch (watch_->Next(record, wait)) {
        case WatchStatus::Record:
          Handle(record);
          break;
        case WatchStatus::Overflow:
          LogManager("the watch of TempData lost changes; TempData is scanned");
          next = GetClock().Now();
          break;
        case WatchStatus::Timeout:
          break;
        case WatchStatus::Stopped:
          return;
        case WatchStatus::Failed:
          // The timer's scans go on without it.
          LogManager("the watch of TempData failed: " + watch_->Error().message());
          watching = false;
          break;
      }
    } else if (WaitForTerminate(wait)) {
      return;
    }
    if (GetClock().Now() >= next) {
      ScanTempData();
      next = GetClock().Now() + retryInterval_;
    }
  }
}

}  // namespace vl
