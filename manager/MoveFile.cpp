#include "manager/MoveFile.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/NewRecordNotice.h"
#include "common/NumberList.h"
#include "common/CallsSchema.h"
#include "common/ConsoleField.h"
#include "common/BlankPaddedText.h"
#include "common/Names.h"
#include "common/RecordInfoBlock.h"
#include "common/RecordingName.h"
#include "common/WavHeader.h"
#include "common/audio/FormatCatalogue.h"
#include "common/WaveFormat.h"
#include "common/platform/Clock.h"
#include "common/platform/Cp1251.h"
#include "manager/ManagerLog.h"
#include "manager/RecordingConversion.h"

namespace vl {
namespace {

constexpr std::uint64_t kMinRecordingSize = 8045;
constexpr std::uint64_t kHeaderBytes = 44;

namespace fs = std::filesystem;

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

// Deletes, retrying while the file is still there (the writer may hold it a moment longer).
void DeleteRecording(const std::string& path) {
  std::error_code ec;
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (fs::remove(path, ec) || !ec) return;
    SystemClock::Instance().SleepFor(std::chrono::milliseconds(10));
  }
  LogManager("cannot delete " + path + ": " + ec.message());
}

FormatResult<RecordingHeader> ReadHeader(const std::string& path) {
  char bytes[kStereoHeaderSize];
  std::ifstream in(path, std::ios::binary);
  in.read(bytes, sizeof bytes);
  if (in.gcount() <= 0) return FormatError{"cannot read " + path};
  return ParseRecordingHeader(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes), static_cast<size_t>(in.gcount())));
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out;
}

}  // namespace

std::optional<RecordingFields> ReadRecordingFields(std::string_view n) {
  std::optional<RecordingNameFields> name = ReadRecordingNameFields(n);
  if (!name) return std::nullopt;
  RecordingFields f;
  f.callKey = std::string(name->startKey);
  std::string_view date = name->startKey.substr(0, 10);  // dd.mm.yyyy
  f.dayText = std::string(date.substr(6, 4)) + std::string(date.substr(3, 2)) + std::string(date.substr(0, 2));
  for (char c : f.dayText)
    if (c < '0' || c > '9') return std::nullopt;  // the day folder's name must be a date
  f.timeText = std::string(name->time);
  f.deviceSerial = std::string(name->serial);
  f.lineText = name->line;
  return f;
}

std::string StoredLineName(std::string_view lineName) {
  std::string line(lineName);
  for (char& c : line)
    if (std::strchr("\\/|:*?\"<>", c) && c != '\0') c = '0';
  return Cp1251ToUtf8(line);
}

std::string StoredRecordingName(std::string_view lineName, std::string_view timeText) {
  std::string time;
  std::string_view t = timeText;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (t.size() == 8)
    time = std::string(t.substr(0, 2)) + std::string(t.substr(3, 2)) + std::string(t.substr(6, 2));
  else
    time = std::string(t);
  return StoredLineName(lineName) + Cp1251ToUtf8(time) + ".wav";
}

bool PassesNumberFilter(const ManagerSettings& s, const std::vector<std::string>& extensions) {
  NumberList list;
  if (s.recordFilterMode == 0) list.Add(s.exceptNumbers);
  if (s.recordFilterMode == 1) list.Add(s.onlyNumbers);
  if (s.recordFilterMode == 0) {
    if (extensions.empty()) return true;
    for (const auto& e : extensions)
      if (!list.Contains(e)) return true;
    return false;
  }
  if (s.recordFilterMode == 1) {
    if (extensions.empty()) return false;
    for (const auto& e : extensions)
      if (!list.Contains(e)) return false;
    return true;
  }
  return false;
}

bool RecordsConnection::Write(const std::string& path, const CallRow& row, bool recovering, bool* inserted,
                              std::string* error) {
  MutexLock lock(mutex_);
  if (!db_ || path_ != path) {
    db_ = OpenRecordsDatabase(path, true, error);
    path_ = path;
    if (!db_) return false;
  }
  bool found = false;
  bool ok = (!recovering || FindCallRow(db_.get(), row, &found, error)) && (found || InsertCallRow(db_.get(), row, error));
  if (!ok) db_.reset();  // opened afresh for the next row
  *inserted = ok && !found;
  return ok;
}

namespace {

void Report(ManagerContext& context, const std::string& recordingName, const std::string& message) {
  if (context.reports)
    context.reports->Report(recordingName, message);
  else
    LogManager(Cp1251ToUtf8(recordingName) + " - " + message);
}

// Stored or gone: later trouble with a recording of the same name is news again.
void Settled(ManagerContext& context, const std::string& name) {
  if (context.reports) context.reports->Forget(name);
}

}  // namespace

IntakeEffects MakeIntakeEffects(ManagerContext& context, const std::string& recordingName) {
  IntakeEffects effects;
  effects.report = [&context, recordingName](const std::string& message) { Report(context, recordingName, message); };
  effects.publishNotice = [&context](const std::string& staged) { return context.notices->Publish(staged); };
  effects.writeRow = [&context, report = effects.report](const CallRow& row, bool resuming) {
    ManagerSettings s = context.settings->Snapshot();
    std::string error;
    std::string path = RecordsDbPath(s.databaseFolder);
    bool inserted = false;
    if (!context.records->Write(path, row, resuming, &inserted, &error)) {
      // Reported once for each reason; the intake stays open and is tried again.
      report("its call row waits: not written to " + path + ": " + error);
      return false;
    }
    // The copy follows the row it copies, once: a row found already had its chance.
    if (inserted && !s.sql.server.empty() && !CopyRowToSqlServer(SqlServerTarget(s.sql), row, &error))
      LogManager("call row of " + Cp1251ToUtf8(row.co) + " " + row.date + " " + row.time +
                 " not copied to the SQL Server: " + error);
    return true;
  };
  return effects;
}

namespace {

std::chrono::local_seconds LocalSeconds(std::chrono::system_clock::time_point when) {
  const LocalTime t = ToLocalTime(when);
  const std::chrono::year_month_day day{std::chrono::year{t.year}, std::chrono::month{static_cast<unsigned>(t.month)},
                                        std::chrono::day{static_cast<unsigned>(t.day)}};
  return std::chrono::local_days(day) + std::chrono::hours(t.hour) + std::chrono::minutes(t.minute) +
         std::chrono::seconds(t.second);
}

// yyyymmdd and "hh:mm:ss" of a local time.
std::pair<std::string, std::string> DayAndTime(std::chrono::local_seconds t) {
  const auto day = std::chrono::floor<std::chrono::days>(t);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss hms{t - day};
  char date[16], time[72];  // room for any long, so the compiler sees no truncation
  std::snprintf(date, sizeof date, "%04d%02u%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  std::snprintf(time, sizeof time, "%02ld:%02ld:%02ld", static_cast<long>(hms.hours().count()),
                static_cast<long>(hms.minutes().count()), static_cast<long>(hms.seconds().count()));
  return {date, time};
}

// What the log says of a search that found no row to end it.
void LogNoCallRow(const CallTableSearch& search, const CallInfoTables& tables, Clock& clock) {
  const std::string label = search.byExtension ? "EXT" : "CO";
  std::string text = LogTimeText(clock.WallNow()) + " Нет новой записи с " + label + " " + Cp1251ToUtf8(search.lineName) +
                     ". Есть записи с " + label + ":";
  const std::vector<std::string> lines = tables.CallInfoLines(search.byExtension);
  for (std::size_t i = 0; i < lines.size(); ++i) text += Cp1251ToUtf8(lines[i]) + (i + 1 < lines.size() ? "," : ".");
  AppendManagerLog(text + "\n");
}

// The conversion into the storage format of the settings; none when the recording is stored as
// recorded (a mu-law recording the converter reads as such from its own header).
std::function<bool(const std::string&, const std::string&, std::string*)> ConversionFor(
    const ManagerSettings& s, bool isQtFamily, const std::function<void(const std::string&)>& report) {
  const std::optional<WaveFormat>& storageFormat = isQtFamily ? s.qtFileFormat : s.otherFileFormat;
  if (!storageFormat) return {};
  const audio::RecordingFamily family = isQtFamily ? audio::RecordingFamily::Qt : audio::RecordingFamily::Other;
  // A header that announces more codec bytes than the settings carry is no format.
  if (storageFormat->HeaderExtraSize() > storageFormat->extra.size()) {
    report("the storage format of the settings does not read; stored as recorded");
    return {};
  }
  if (audio::StoredAsRecorded(family, *storageFormat)) return {};
  audio::StorageFormatChoice choice = audio::ChooseStorageFormat(family, *storageFormat);
  if (!choice.matched) {
    report("stored as recorded: " + choice.reason);
    return {};
  }
  return [target = choice.format](const std::string& from, const std::string& output, std::string* error) {
    manager::ConversionOutcome outcome = manager::ConvertRecording({from, output, target});
    if (!outcome.ok) *error = outcome.detail + " (" + outcome.logText.substr(1) + ")";
    return outcome.ok;
  };
}

// The effects of a piece of a cut recording, on the settings of the moment.
PieceEffects PieceEffectsFor(ManagerContext& context) {
  return [&context](const std::string& piece) {
    IntakeEffects effects = MakeIntakeEffects(context, piece);
    std::optional<RecordingFields> f = ReadRecordingFields(piece);
    const bool isQt = f && f->deviceSerial.size() > 8 && f->deviceSerial[8] == 'T';
    effects.convert = ConversionFor(context.settings->Snapshot(), isQt, effects.report);
    return effects;
  };
}

// The request of piece i of a cut recording: its own day, time, extension and row.
CutPiece PieceOf(const ManagerContext& context, const ManagerSettings& s, const MoveJob& job, const RecordingFields& whole,
                 const Binding& binding, const manager::SplitPiece& piece, std::size_t index, std::uint64_t rate) {
  const auto [day, time] = DayAndTime(piece.start);
  const RecordingFields f = ReadRecordingFields(piece.name).value_or(whole);
  const std::string length = FormatSecondsBlank(static_cast<std::int64_t>((piece.end - piece.begin) / rate));
  const std::string block = BuildRecordInfoBlock(binding.number, piece.extension, binding.callerId);
  CutPiece out;
  out.keep = PassesNumberFilter(s, {piece.extension});
  IntakeRequest& r = out.request;
  r.tempData = context.tempData;
  r.sourceName = piece.name;
  // Each piece in the day folder of its own start, as its row says.
  r.dayFolder = s.storageFolder + "/" + std::string(names::kVoiceData) + "/" + day;
  std::error_code ec;
  fs::create_directories(r.dayFolder, ec);
  r.storedName = StoredRecordingName(job.lineName, f.timeText);
  r.tail = MakeStoredTail(block);
  r.notice = EncodeNewRecordNotice({f.deviceSerial, f.lineText, job.lineName, f.callKey, length, block});
  if (s.databaseMode)
    r.rows.push_back({job.lineName, day, time, length, piece.extension, index == 0 ? 0 : 1, binding.number,
                      binding.callerId});
  return out;
}

// The rows of a recording stored whole: one, or one per extension of a transferred call (the
// parts at their own times in call-data mode 3, a second apart after the first in mode 1).
std::vector<CallRow> RowsOfWholeRecording(const ManagerContext& context, const ManagerSettings& s, const MoveJob& job,
                                          const RecordingFields& f, const Binding& binding,
                                          const std::string& lengthText) {
  const std::vector<std::string>& ext = binding.extensions;
  CallRow first{job.lineName, f.dayText, f.timeText, lengthText, ext.empty() ? "" : ext[0], 0, binding.number,
                binding.callerId};
  if (ext.size() < 2 || (s.syncMode != 1 && s.syncMode != 3)) return {first};
  std::vector<CallRow> rows;
  if (s.syncMode == 3) {
    std::vector<manager::CutPoint> points;
    for (std::size_t i = 0; i < ext.size() && i < binding.times.size(); ++i)
      points.push_back({LocalSeconds(binding.times[i]), ext[i]});
    std::optional<manager::SplitPlan> plan = manager::PlanSplit(context.tempData, job.recordingName, points, true);
    if (!plan) return {first};
    for (std::size_t i = 0; i < plan->pieces.size(); ++i) {
      const manager::SplitPiece& part = plan->pieces[i];
      const auto [day, time] = DayAndTime(part.start);
      rows.push_back({job.lineName, day, time,
                      FormatSecondsBlank(static_cast<std::int64_t>((part.end - part.begin) / plan->rate)),
                      part.extension, i == 0 ? 0 : 2, binding.number, binding.callerId});
    }
    return rows;
  }
  std::chrono::local_seconds start;
  if (!manager::ParseRecordingStart(job.recordingName, start)) return {first};
  rows.push_back(first);
  for (std::size_t i = 1; i < ext.size(); ++i) {
    const auto [day, time] = DayAndTime(start + std::chrono::seconds(i));
    rows.push_back({job.lineName, day, time, "00 00 00", ext[i], 2, binding.number, binding.callerId});
  }
  return rows;
}

}  // namespace

void RunMoveFile(const MoveJob& job, ManagerContext& context) {
  const std::string& name = job.recordingName;
  const ManagerSettings s = context.settings->Snapshot();
  if (!s.dataLoaded) return;  // no settings yet (nor rows): taken in once `data` is there
  if (HasOpenCut(context.tempData, name)) {
    IntakeResult resumed = ResumeCut(context.tempData, name, PieceEffectsFor(context));
    if (resumed == IntakeResult::Stored) Settled(context, name);
    if (resumed != IntakeResult::RolledBack) return;
  }
  if (HasOpenIntake(context.tempData, name)) {
    // A recording with a journal is only ever resumed: it may carry its tail already.
    IntakeResult resumed = ResumeIntake(context.tempData, name, MakeIntakeEffects(context, name));
    if (resumed == IntakeResult::Stored) Settled(context, name);
    if (resumed != IntakeResult::RolledBack) return;
  }
  if (job.resumeOnly || name.size() <= 41) return;
  std::string source = context.tempData + "/" + name;
  auto report = [&](const std::string& message) { Report(context, name, message); };
  if (!IsFolder(s.storageFolder)) {
    // Kept: the folder may be a share that is not mounted yet.
    report("kept in TempData: the storage folder " + s.storageFolder + " does not exist");
    return;
  }
  std::error_code ec;
  const std::uint64_t size = fs::file_size(source, ec);
  if (ec) return;
  if (size < kMinRecordingSize) {
    DeleteRecording(source);
    Settled(context, name);
    return;
  }
  std::optional<RecordingFields> f = ReadRecordingFields(name);
  if (!f) {
    report("kept in TempData: its name holds no date");
    return;
  }
  const char family = f->deviceSerial.size() > 8 ? f->deviceSerial[8] : '\0';
  std::string dayFolder = s.storageFolder + "/" + std::string(names::kVoiceData) + "/" + f->dayText;
  fs::create_directories(dayFolder, ec);  // a failure shows when the recording is staged there
  const std::int64_t minCall = s.minCallSeconds < 2 ? 1 : s.minCallSeconds;

  bool storeAsIs = false;  // G.729 is kept as recorded
  Binding binding;
  // Audio bytes per second: the header's own figure where it has one (G.729 is far below
  // 16000), else that of the family.
  std::uint64_t rate = job.isQtFamily ? 8000 : 16000;
  FormatResult<RecordingHeader> header = ReadHeader(source);
  const bool ipFamily = family == 'M' || family == '7';
  if (ipFamily) {
    if (header && header->format.formatTag == kTagG729) storeAsIs = true;
    if (header && header->format.avgBytesPerSec > 0) rate = header->format.avgBytesPerSec;
    context.tables->IpSearch(f->callKey, f->lineText, binding);
  }

  bool keep = true;
  bool cutCandidate = false;
  if (size <= static_cast<std::uint64_t>(minCall) * rate + kHeaderBytes) {
    keep = false;
  } else if (family == 'B' && s.syncMode == 0) {
    context.tables->LineDataSearch(f->deviceSerial, f->lineText, binding);
  } else if (ipFamily) {
    keep = PassesNumberFilter(s, binding.extensions);
  } else if (s.syncMode == 1 || s.syncMode == 3) {
    CallTableSearch search;
    search.lineName = TrimBlanks(job.lineName);
    search.byExtension = family == 'C' || manager::GetDeviceFlag(context.managerFolder, f->deviceSerial);
    search.start = context.clock->WallNow();
    const bool finalBound = SearchCallTable(*context.tables, search, binding, *context.clock);
    // A search that logged its miss cuts nothing; one that bound only transfers may still cut.
    if (!finalBound && s.ctiLogging)
      LogNoCallRow(search, *context.tables, *context.clock);
    else
      cutCandidate = s.separateTransferFiles && s.syncMode == 3 && binding.extensions.size() >= 2;
    keep = PassesNumberFilter(s, binding.extensions);
  } else if (family == 'T' && size > 16000) {
    context.tables->QtSearch(f->deviceSerial, f->lineText, binding);
  }
  if (cutCandidate) {
    // Each part of the transferred call becomes a recording of its own, kept or not by its
    // own extension.
    std::vector<manager::CutPoint> points;
    for (std::size_t i = 0; i < binding.extensions.size(); ++i)
      points.push_back({LocalSeconds(binding.times[i]), binding.extensions[i]});
    std::optional<manager::SplitPlan> plan = manager::PlanSplit(context.tempData, name, points);
    if (plan && plan->pieces.size() >= 2) {
      CutRequest cut{context.tempData, name, {}};
      for (std::size_t i = 0; i < plan->pieces.size(); ++i)
        cut.pieces.push_back(PieceOf(context, s, job, *f, binding, plan->pieces[i], i, plan->rate));
      IntakeResult result = StoreCutRecording(
          cut, [&] { return manager::WriteSplit(context.tempData, name, *plan); }, PieceEffectsFor(context));
      if (result == IntakeResult::Stored) Settled(context, name);
      if (result != IntakeResult::RolledBack) return;
    }
  }
  if (!keep) {
    DeleteRecording(source);
    Settled(context, name);
    return;
  }

  std::string block = BuildRecordInfoBlock(binding.number, Join(binding.extensions), binding.callerId);
  std::string lengthText = FormatSecondsBlank(static_cast<std::int64_t>((size - kHeaderBytes) / rate));
  IntakeRequest request;
  request.tempData = context.tempData;
  request.sourceName = name;
  request.dayFolder = dayFolder;
  request.storedName = StoredRecordingName(job.lineName, f->timeText);
  request.tail = MakeStoredTail(block);
  request.notice = EncodeNewRecordNotice({f->deviceSerial, f->lineText, job.lineName, f->callKey, lengthText, block});
  if (s.databaseMode) request.rows = RowsOfWholeRecording(context, s, job, *f, binding, lengthText);

  IntakeEffects effects = MakeIntakeEffects(context, name);
  if (!storeAsIs) effects.convert = ConversionFor(s, job.isQtFamily, effects.report);
  if (StoreRecording(request, effects) == IntakeResult::Stored) Settled(context, name);
}

}  // namespace vl
