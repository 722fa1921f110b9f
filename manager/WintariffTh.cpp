#include "manager/WintariffTh.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/BlankPaddedText.h"
#include "common/platform/Cp1251.h"
#include "common/platform/DiskSize.h"
#include "manager/ManagerLog.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCallsFile = "Calls.dbf";
constexpr std::string_view kPbxLogFile = "PbxCollect01.log";
// Deleted records are passed over, but not without end.
constexpr std::uint64_t kMaxRecordsLooked = 10000;

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A file read at positions; every read is whole or fails.
class RecordFile {
 public:
  explicit RecordFile(const std::string& path) : in_(path, std::ios::binary) {
    if (in_) {
      in_.seekg(0, std::ios::end);
      size_ = static_cast<std::uint64_t>(std::max<std::streamoff>(in_.tellg(), 0));
    }
  }
  explicit operator bool() const { return static_cast<bool>(in_); }
  std::uint64_t Size() const { return size_; }
  std::optional<std::string> Read(std::uint64_t at, std::size_t n) {
    std::string bytes(n, '\0');
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(at));
    in_.read(bytes.data(), static_cast<std::streamsize>(n));
    if (static_cast<std::size_t>(in_.gcount()) != n) return std::nullopt;
    return bytes;
  }

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

std::string Now(Clock& clock) { return LogTimeText(clock.WallNow()); }

}  // namespace

WintariffTh::WintariffTh(std::string folder, CallInfoTables& tables, std::chrono::milliseconds poll, Clock& clock)
    : TThread(&clock), folder_(std::move(folder)), tables_(tables), poll_(poll), clock_(clock) {}

WintariffTh::~WintariffTh() { TerminateAndWait(); }

void WintariffTh::TerminatedSet() {
  MutexLock lock(watchMutex_);
  if (watch_) watch_->Stop();
}

void WintariffTh::Execute() {
  AppendManagerLog(Now(clock_) + " Старт WintariffTh \n");
  ReadCallsDbf(1, false);  // what is there now was there before the import
  bool failed = false;
  while (!Terminated()) {
    WatchOptions options{.everyWrite = true, .pollInterval = poll_};
    if (options.pollInterval.count() <= 0 && IsOnNetworkShare(folder_)) options.pollInterval = kSharePoll;
    auto watch = std::make_shared<WatchFolder>(folder_, WatchFilter::LastWrite, options);
    {
      MutexLock lock(watchMutex_);
      watch_ = watch;
    }
    if (Terminated()) break;  // the stop came before the watch was there to stop
    if (failed && !watch->Error()) {
      LogManager("the call-accounting folder " + folder_ + " is watched again");
      ReadCallsDbf(kRecordsPerChange, true);  // what came meanwhile
      failed = false;
    } else if (!failed && !watch->Error()) {
      LogManager("the call-accounting folder " + folder_ + " is watched" +
                 (options.pollInterval.count() > 0 ? " by a look every " + std::to_string(options.pollInterval.count()) + " ms"
                                                   : std::string()));
    }
    std::error_code ec = watch->Run([this](const WatchRecord& r) { HandleTariffFile(r.name); });
    if (!ec) break;  // stopped
    if (!failed)
      LogManager("the call-accounting folder " + folder_ + " cannot be watched: " + ec.message() +
                 "; tried again every " + std::to_string(kWatchRetry.count()) + " s");
    failed = true;
    if (WaitForTerminate(kWatchRetry)) break;
  }
  LogManager("the call-accounting import stopped");
}

void WintariffTh::HandleTariffFile(std::string_view name) {
  if (EqualIgnoringCase(name, kCallsFile))
    ReadCallsDbf(kRecordsPerChange, true);
  else if (EqualIgnoringCase(name, kPbxLogFile))
    ReadPbxLog();
}

std::string WintariffTh::FilePath(std::string_view name) const {
  // The program's own spelling, or whatever case the share gives the name.
  const std::string folder = TrimBlanks(folder_);
  std::string path = folder + "/" + std::string(name);
  std::error_code ec;
  if (fs::exists(path, ec)) return path;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (EqualIgnoringCase(it->path().filename().string(), name)) return it->path().string();
  return path;
}

void WintariffTh::ReadCallsDbf(int count, bool publish) {
  const std::string path = FilePath(kCallsFile);
  RecordFile file(path);
  if (!file) {
    std::error_code ec;
    AppendManagerLog(Now(clock_) + " Ошибка доступа к файлу " + path +
                     (fs::exists(path, ec) ? ". Файл существует." : ". Файл не существует.") + "\n");
    return;
  }
  auto reportOnce = [&](const std::string& fault) {
    if (reported_.insert(fault).second) LogManager(path + ": " + fault);
  };
  std::optional<std::string> headerBytes = file.Read(0, kDbfHeaderPrefixSize);
  FormatResult<DbfHeader> header =
      headerBytes ? ParseDbfHeader(*headerBytes) : FormatResult<DbfHeader>(FormatError{"the header is cut short"});
  if (!header) {
    reportOnce("not read: " + header.error());
    return;
  }
  if (header->recordLength != kTariffRecordLength)
    reportOnce("record length " + std::to_string(header->recordLength) + ", not " +
               std::to_string(kTariffRecordLength) + "; fields read at their places all the same");

  std::optional<TariffCall> newest;
  int taken = 0;
  const std::uint64_t records = header->WholeRecords(file.Size());
  for (std::uint64_t i = records, looked = 0; i-- > 0 && taken < count && looked < kMaxRecordsLooked; ++looked) {
    std::optional<std::string> bytes = file.Read(header->RecordOffset(i), header->recordLength);
    if (!bytes) break;
    FormatResult<TariffCall> call = ParseTariffCall(*bytes);
    if (!call || call->deleted) continue;
    if (lastCall_ && call->SameRecord(*lastCall_)) break;  // taken before, and all older ones
    if (!newest) newest = *call;
    ++taken;
    if (!publish) continue;
    tables_.AddImportedCallInfoRow(
        {call->number, call->extension, call->callerId, call->trunkLine, call->transfer ? 1 : 0, clock_.WallNow()});
  }
  if (newest) lastCall_ = std::move(newest);
}

void WintariffTh::ReadPbxLog() {
  RecordFile file(FilePath(kPbxLogFile));
  if (!file) return;
  const std::uint64_t from = file.Size() > kPbxLogTailSize ? file.Size() - kPbxLogTailSize : 0;
  std::optional<std::string> tail = file.Read(from, static_cast<std::size_t>(file.Size() - from));
  if (!tail) return;
  PbxLogLine line = ParsePbxLogTail(*tail);
  const std::string trunk = TrimBlanks(line.trunkLine);
  const std::string extension = TrimBlanks(line.extension);
  tables_.AddImportedCallInfoRow({"", extension, "", trunk, 0, clock_.WallNow()}, [&] {
    AppendManagerLog(Now(clock_) + " " + Cp1251ToUtf8(trunk) + " " + Cp1251ToUtf8(extension) + "  \n");
  });
}

}  // namespace vl
