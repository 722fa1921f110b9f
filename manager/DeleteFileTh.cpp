#include "manager/DeleteFileTh.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>

#include "common/BlankPaddedText.h"
#include "common/Names.h"
#include "common/RecordInfoBlock.h"
#include "common/platform/Cp1251.h"
#include "common/platform/NamedMutex.h"
#include "manager/ManagerLog.h"
#include "manager/MoveFile.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// A day folder's date, when its name is one (yyyymmdd).
std::optional<sys_days> FolderDate(const std::string& name) {
  if (name.size() != 8 || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const year_month_day date{std::chrono::year{std::stoi(name.substr(0, 4))},
                            std::chrono::month{static_cast<unsigned>(std::stoi(name.substr(4, 2)))},
                            std::chrono::day{static_cast<unsigned>(std::stoi(name.substr(6, 2)))}};
  if (!date.ok()) return std::nullopt;
  return sys_days(date);
}

std::string DayName(sys_days day) {
  const year_month_day d(day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return text;
}

sys_days Today(Clock& clock) {
  const LocalTime t = ToLocalTime(clock.WallNow());
  return sys_days(year_month_day{std::chrono::year{t.year}, std::chrono::month{static_cast<unsigned>(t.month)},
                                 std::chrono::day{static_cast<unsigned>(t.day)}});
}

struct DayFolder {
  fs::path path;
  std::string name;
  sys_days date;
  std::uint64_t size = 0;  // of its candidate files
};

// The store's day folders, oldest first (equal dates in the order found). Links and names that
// are no dates are passed by.
std::vector<DayFolder> DayFolders(const fs::path& store) {
  std::vector<DayFolder> days;
  std::error_code ec;
  for (fs::directory_iterator it(store, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (!it->is_directory(kind) || it->is_symlink(kind)) continue;
    const std::string name = it->path().filename().string();
    if (std::optional<sys_days> date = FolderDate(name)) days.push_back({it->path(), name, *date});
  }
  std::stable_sort(days.begin(), days.end(), [](const DayFolder& a, const DayFolder& b) { return a.date < b.date; });
  return days;
}

struct StoredFile {
  fs::path path;
  std::string name;
  std::uint64_t size = 0;
};

// The plain files of a day folder whose names are longer than minName; no '.' names, no links.
std::vector<StoredFile> FilesOf(const fs::path& day, std::size_t minName) {
  std::vector<StoredFile> files;
  std::error_code ec;
  for (fs::directory_iterator it(day, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (it->is_symlink(kind) || !it->is_regular_file(kind)) continue;
    const std::string name = it->path().filename().string();
    if (name.size() <= minName || name[0] == '.') continue;
    std::error_code sizeError;
    const std::uint64_t size = it->file_size(sizeError);
    files.push_back({it->path(), name, sizeError ? 0 : size});
  }
  return files;
}

// The call information at the end of a stored file; nullopt when it cannot be read.
std::optional<RecordInfo> ReadTail(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < static_cast<std::streamoff>(kRecordInfoBlockSize)) return std::nullopt;
  std::string tail(kRecordInfoBlockSize, '\0');
  in.seekg(size - static_cast<std::streamoff>(kRecordInfoBlockSize));
  in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  if (static_cast<std::size_t>(in.gcount()) != tail.size()) return std::nullopt;
  if (FormatResult<RecordInfo> info = ParseRecordTail(tail)) return *info;
  RecordInfo markOnly;
  markOnly.KeepMark = tail[0];
  return markOnly;
}

std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  std::string item;
  for (char c : list + ",") {
    if (c != ',') {
      item += c;
      continue;
    }
    items.push_back(TrimBlanks(item));
    item.clear();
  }
  return items;
}

// "hh:mm:ss" from a stored name's six digits before ".wav"; nullopt for other names.
std::optional<std::pair<std::string, std::string>> LineAndTime(const std::string& name) {
  if (name.size() < 10 || !name.ends_with(".wav")) return std::nullopt;
  const std::string digits = name.substr(name.size() - 10, 6);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  return std::make_pair(name.substr(0, name.size() - 10),
                        digits.substr(0, 2) + ":" + digits.substr(2, 2) + ":" + digits.substr(4, 2));
}

class DayWork {
 public:
  DayWork(const DayFolder& day, ManagerSettings settings, RetentionPass& pass)
      : day_(day), settings_(std::move(settings)), pass_(pass) {}

  // Deletes the file when its keep mark lets it; true when it is gone.
  bool Delete(const StoredFile& file) {
    std::optional<RecordInfo> tail = ReadTail(file.path);
    if (!tail || tail->Kept()) return false;
    std::error_code ec;
    if (!fs::remove(file.path, ec)) {
      LogManager("retention cannot delete " + file.path.string() + ": " +
                 (ec ? ec.message() : std::string("it is gone")) + "; its rows stay");
      return false;
    }
    pass_.deleted.push_back(file.path);
    if (settings_.databaseMode) CollectRows(file.name, *tail);
    return true;
  }

  // Removes the folder when nothing is left in it, and the rows of what went.
  void Finish() {
    std::error_code ec;
    fs::remove(day_.path, ec);  // fails while anything stays in it
    if (ids_.empty()) return;
    std::string error;
    if (!db_ || !DeleteRows(db_.get(), ids_, &error)) {
      LogManager("retention cannot delete the rows of " + day_.name + " from " + RecordsDbPath(settings_.databaseFolder) +
                 ": " + (db_ ? error : error_));
      return;
    }
    pass_.rowsDeleted += ids_.size();
  }

 private:
  void CollectRows(const std::string& name, const RecordInfo& tail) {
    std::optional<std::pair<std::string, std::string>> lineTime = LineAndTime(name);
    if (!lineTime || !LoadRows()) return;
    std::vector<std::string> extensions;
    for (const std::string& e : SplitList(tail.Extensions)) extensions.push_back(Cp1251ToUtf8(e));
    for (std::int64_t id : RowsOfStoredFile(rows_, day_.name, lineTime->first, lineTime->second, extensions))
      if (std::find(ids_.begin(), ids_.end(), id) == ids_.end()) ids_.push_back(id);
  }

  bool LoadRows() {
    if (loaded_) return static_cast<bool>(db_);
    loaded_ = true;
    db_ = OpenRecordsDatabase(RecordsDbPath(settings_.databaseFolder), false, &error_);
    if (!db_) return false;
    // A call's further parts may run past midnight.
    if (!ReadDayRows(db_.get(), day_.name, &rows_, &error_) ||
        !ReadDayRows(db_.get(), DayName(day_.date + std::chrono::days(1)), &rows_, &error_))
      db_.reset();
    return static_cast<bool>(db_);
  }

  const DayFolder& day_;
  const ManagerSettings settings_;
  RetentionPass& pass_;
  bool loaded_ = false;
  SqliteDb db_;
  std::string error_;
  std::vector<StoredRow> rows_;
  std::vector<std::int64_t> ids_;
};

}  // namespace

std::vector<std::int64_t> RowsOfStoredFile(const std::vector<StoredRow>& rows, const std::string& day,
                                           const std::string& storedLine, const std::string& time,
                                           const std::vector<std::string>& extensions) {
  auto key = [](const StoredRow& r) { return r.date + r.time; };
  auto own = [](const StoredRow& r) { return r.iext == 0 || r.iext == 1; };
  std::vector<std::int64_t> ids;
  for (const StoredRow& file : rows) {
    if (!own(file) || file.date != day || file.time != time || StoredLineName(Utf8ToCp1251(file.co)) != storedLine)
      continue;
    ids.push_back(file.id);
    const std::string from = key(file);
    std::optional<std::string> to;  // the line's next own row
    for (const StoredRow& r : rows)
      if (r.co == file.co && own(r) && key(r) > from && (!to || key(r) < *to)) to = key(r);
    // The further extensions: the tail's list less the file's own row's.
    std::vector<bool> used(extensions.size(), false);
    if (auto it = std::find(extensions.begin(), extensions.end(), file.ext); it != extensions.end())
      used[static_cast<std::size_t>(it - extensions.begin())] = true;
    for (const StoredRow& r : rows) {
      if (r.co != file.co || r.iext != 2 || key(r) < from || (to && key(r) > *to)) continue;
      if (key(r) > from && (!to || key(r) < *to)) {
        ids.push_back(r.id);
        continue;
      }
      // At a bound the row may be another call's: only the file's further extensions are its.
      for (std::size_t i = 0; i < extensions.size(); ++i) {
        if (used[i] || extensions[i] != r.ext) continue;
        used[i] = true;
        ids.push_back(r.id);
        break;
      }
    }
  }
  return ids;
}

DeleteFileTh::DeleteFileTh(RetentionRules rules, const SettingsStore& settings, const DiskSize& disks, Clock& clock,
                           fs::path lockFolder)
    : TThread(&clock),
      rules_(std::move(rules)),
      settings_(settings),
      disks_(disks),
      clock_(clock),
      lockFolder_(lockFolder.empty() ? LockFolder() : std::move(lockFolder)) {}

DeleteFileTh::~DeleteFileTh() { TerminateAndWait(); }

void DeleteFileTh::Execute() {
  do {
    RunPass();
  } while (!WaitForTerminate(kPassInterval));
}

RetentionPass DeleteFileTh::RunPass() {
  RetentionPass pass;
  const fs::path store = fs::path(rules_.storageFolder) / std::string(names::kVoiceData);
  NamedMutex storeLock(names::kStoreLock, lockFolder_);
  const sys_days today = Today(clock_);

  if (rules_.keepDays < 0) LogManager("retention: KeepDays " + std::to_string(rules_.keepDays) + " is no age; no age rule");
  if (rules_.keepDays > 0) {
    for (const DayFolder& day : DayFolders(store)) {
      if (Terminated()) return pass;
      // Only past days: a clock set back must not empty the store.
      if ((today - day.date).count() < std::max(rules_.keepDays, 1)) continue;
      NamedMutexGuard guard(storeLock);
      DayWork work(day, settings_.Snapshot(), pass);
      for (const StoredFile& file : FilesOf(day.path, 5)) work.Delete(file);
      work.Finish();
    }
  }

  if (rules_.folderLimitPercent == 100) return pass;
  if (rules_.folderLimitPercent < 0) {
    LogManager("retention: FolderLimitPercent " + std::to_string(rules_.folderLimitPercent) + " is no share; no size rule");
    return pass;
  }
  const std::optional<std::uint64_t> disk = disks_.TotalBytes(rules_.storageFolder);
  if (!disk || *disk == 0) return pass;
  const auto limit = static_cast<std::uint64_t>(static_cast<unsigned __int128>(*disk) *
                                                static_cast<unsigned>(rules_.folderLimitPercent) / 100);
  std::vector<DayFolder> days;
  std::uint64_t total = 0;
  {
    NamedMutexGuard guard(storeLock);
    days = DayFolders(store);
    for (DayFolder& day : days) {
      for (const StoredFile& file : FilesOf(day.path, 5)) day.size += file.size;
      total += day.size;
    }
  }
  if (total <= limit) return pass;
  const std::uint64_t excess = total - limit;
  for (const DayFolder& day : days) {
    if (Terminated() || pass.freedBySize >= excess) break;
    if (day.date > today) break;  // days to come are never emptied
    NamedMutexGuard guard(storeLock);
    DayWork work(day, settings_.Snapshot(), pass);
    for (const StoredFile& file : FilesOf(day.path, 10))
      if (work.Delete(file)) pass.freedBySize += file.size;
    work.Finish();
  }
  return pass;
}

}  // namespace vl
