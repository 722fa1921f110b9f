#include "server/RecordRequests.h"

#include "common/platform/Cp1251.h"

#include <vector>

#include "common/ConsoleField.h"
#include "common/Names.h"
#include "common/RecordInfoBlock.h"
#include "common/platform/Mutex.h"
#include "common/platform/NamedMutex.h"
#include "server/CallReport.h"
#include "server/PushSender.h"
#include "server/RecordKey.h"
#include "server/RecordQuery.h"
#include "server/RecordScan.h"
#include "server/RecordStore.h"
#include "server/RecordsDatabase.h"
#include "server/ServerForm.h"
#include "server/ServerLog.h"

namespace vl::server {
namespace {

constexpr std::size_t kTextWidth = 30;  // line name, date, time, "dd.mm.yyyy hh mm ss"
constexpr std::size_t kFlagWidth = 1;
constexpr std::size_t kCommentWidth = 100;
constexpr std::size_t kCountWidth = 10;
// COMMENT is Text(50) in the call table; a longer comment leaves the row as it was.
constexpr std::size_t kRowCommentLimit = 50;
// Keys of one delete request kept at once (a count may claim anything).
constexpr std::int64_t kMaxDeleteKeys = 100000;

// What a record request needs of the shared state, copied under SettingsLock.
struct RecordContext {
  bool DatabaseMode = false;
  std::string DatabaseFolder;
  std::string StorageFolder;
  RecordVisibility Visibility;
};

RecordContext CopyContext(Request& request) {
  RecordContext c;
  ServerForm& form = request.form;
  MutexLock lock(form.SettingsLock);
  c.DatabaseMode = form.Settings.DatabaseMode;
  // As VLManager reads them: UTF-8 on disk, and no database folder means the VLManager folder.
  c.DatabaseFolder =
      form.Settings.DatabaseFolder.empty() ? form.ManagerFolder : Cp1251ToUtf8(form.Settings.DatabaseFolder);
  c.StorageFolder = Cp1251ToUtf8(form.Settings.StorageFolder);
  c.Visibility = VisibilityOf(form.Settings.Users, request.loginName);
  return c;
}

// The push connection as the field codec sees it: a failed write ends the query.
class PushFieldConnection : public FieldConnection {
 public:
  explicit PushFieldConnection(PushConnection& push) : push_(push) {}
  void ReadExact(char*, std::size_t) override { throw ConnectionError("push connections are not read"); }
  void WriteAll(const char* bytes, std::size_t n) override {
    if (!push_.Send(std::string_view(bytes, n))) throw ConnectionError("console gone");
  }

 private:
  PushConnection& push_;
};

// The stored file of a key, when the key is sound, stays in the store and may be touched
// by the user.
std::optional<std::string> TouchablePath(const RecordContext& c, sqlite3* db, const RecordId& id) {
  std::optional<std::string> path = StoredRecordingPath(c.StorageFolder, id);
  if (!path || !InsideStore(c.StorageFolder, *path)) return std::nullopt;
  if (!MayTouchRecord(c.Visibility, db, id, *path)) return std::nullopt;
  return path;
}

RecordsDb OpenIfDatabaseMode(const RecordContext& c) {
  return c.DatabaseMode ? OpenRecordsDb(c.DatabaseFolder) : nullptr;
}

}  // namespace

void ServeQueryRecords(Request& request) {
  QueryRecordsFields fields = ReadQueryRecordsFields(request.connection);
  std::optional<QueryPeriod> period = FormQueryPeriod(fields);
  if (!period) return;
  QueryFilters filters = FormQueryFilters(fields);
  RecordContext c = CopyContext(request);

  PushConnection push(request.form.Options);
  if (!push.Connect(request.peerAddress)) return;
  PushFieldConnection out(push);
  WriteField(out, "f", 2);
  WriteField(out, c.DatabaseMode ? "y" : "n", 2);
  if (!c.DatabaseMode) {
    NamedMutex storeLock(names::kStoreLock);
    ScanBatches batches(out);
    ScanStoredRecordings(c.StorageFolder, *period, filters, c.Visibility, &storeLock,
                         [&](const ScanRow& row) { return batches.Add(row); });
    batches.Finish();
    return;
  }
  RecordsDb db = OpenRecordsDb(c.DatabaseFolder);
  if (!db) return;
  request.form.QueryIndexes.Ensure(db.get());
  if (!StreamCallsQuery(db.get(), *period, filters, c.Visibility, out))
    Log("query", request.peerAddress + ": the call database failed: " + sqlite3_errmsg(db.get()));
}

void ServeGetRecording(Request& request) {
  RecordKeyFields key = ReadRecordKeyFields(request.connection);
  FormatResult<RecordId> id = ParseRecordKey(key.LineName, key.DateTime);
  if (!id) return;
  RecordContext c = CopyContext(request);
  RecordsDb db = OpenIfDatabaseMode(c);
  std::optional<std::string> path = TouchablePath(c, db.get(), *id);
  db.reset();
  if (!path) return;
  SendStoredFile(*path, [&](std::string_view bytes) { return !request.stream.SendAll(bytes); });
}

void ServeSetComment(Request& request) {
  std::string lineName = ReadField(request.connection, kTextWidth);
  std::string date = ReadField(request.connection, kTextWidth);
  std::string time = ReadField(request.connection, kTextWidth);
  std::string comment = ReadField(request.connection, kCommentWidth);
  FormatResult<RecordId> id = ParseRecordDateAndTime(lineName, date, time);
  if (!id) return;
  RecordContext c = CopyContext(request);
  RecordsDb db = OpenIfDatabaseMode(c);
  std::optional<std::string> path = TouchablePath(c, db.get(), *id);
  if (!path) return;
  WriteTailComment(*path, comment);
  // A cleared comment is stored as the single blank that new rows carry.
  if (db && comment.size() <= kRowCommentLimit) UpdateRowComment(db.get(), *id, comment.empty() ? " " : comment);
}

void ServeKeepRecord(Request& request) {
  std::string lineName = ReadField(request.connection, kTextWidth);
  std::string dateTime = ReadField(request.connection, kTextWidth);
  std::string keep = ReadField(request.connection, kFlagWidth);
  FormatResult<RecordId> id = ParseRecordKey(lineName, dateTime);
  if (!id) return;
  RecordContext c = CopyContext(request);
  RecordsDb db = OpenIfDatabaseMode(c);
  std::optional<std::string> path = TouchablePath(c, db.get(), *id);
  if (!path) return;
  WriteKeepMark(*path, keep == "1" ? kKeepMarkKept : kKeepMarkFree);
  if (std::optional<std::int64_t> value = ParseFieldNumber(keep); db && value)
    UpdateRowKeep(db.get(), *id, *value);
}

void ServeDeleteRecords(Request& request) {
  std::optional<std::int64_t> count = ParseFieldNumber(ReadField(request.connection, kCountWidth));
  if (!count || *count <= 0) return;
  // Every key is read before anything is locked or changed; a console that sends fewer
  // keys than it announced has the ones it sent handled.
  std::vector<RecordKeyFields> keys;
  try {
    for (std::int64_t i = 0; i < std::min(*count, kMaxDeleteKeys); ++i)
      keys.push_back(ReadRecordKeyFields(request.connection));
  } catch (const ConnectionError&) {
  }
  RecordContext c = CopyContext(request);
  RecordsDb db = OpenIfDatabaseMode(c);
  for (const RecordKeyFields& key : keys) {
    FormatResult<RecordId> id = ParseRecordKey(key.LineName, key.DateTime);
    if (!id) continue;
    std::optional<std::string> path = TouchablePath(c, db.get(), *id);
    if (!path) continue;
    DeleteStoredFile(*path);
    if (c.DatabaseMode && (!db || !DeleteRows(db.get(), *id))) return;
  }
}

void ServeCallReport(Request& request) {
  std::string from = ReadField(request.connection, kTextWidth);
  std::string to = ReadField(request.connection, kTextWidth);
  ReportGrouping grouping = ReportGroupingOf(ReadField(request.connection, kFlagWidth));
  std::optional<std::string> fromDay = ReportDay(from), toDay = ReportDay(to);
  // The report reads the call database whatever the query mode; any failure is no rows.
  std::optional<std::vector<ReportRow>> rows;
  if (fromDay && toDay) {
    RecordContext c = CopyContext(request);
    if (RecordsDb db = OpenRecordsDb(c.DatabaseFolder)) rows = RunCallReport(db.get(), *fromDay, *toDay, grouping);
    if (!rows) Log("report", request.peerAddress + ": the call database could not be read; no rows sent");
  } else {
    Log("report", request.peerAddress + ": a report period that is no date; no rows sent");
  }
  std::string answer = EncodeReport(rows ? *rows : std::vector<ReportRow>{});
  request.connection.WriteAll(answer.data(), answer.size());
}

void RegisterRecordRequests(RequestTable& table) {
  table.Register('d', AccessLevel::LoggedIn, ServeQueryRecords, FixedSize(kQueryRecordsFieldsSize));
  table.Register('i', AccessLevel::LoggedIn, ServeGetRecording, FixedSize(kRecordKeySize));
  table.Register('m', AccessLevel::LoggedIn, ServeSetComment, FixedSize(3 * kTextWidth + kCommentWidth));
  table.Register('r', AccessLevel::LoggedIn, ServeKeepRecord, FixedSize(2 * kTextWidth + kFlagWidth));
  table.Register('n', AccessLevel::DeleteRecords, ServeDeleteRecords, CountedSize(kCountWidth, kRecordKeySize, kMaxDeleteKeys));
  table.Register('z', AccessLevel::LoggedIn, ServeCallReport, FixedSize(2 * kTextWidth + kFlagWidth));
}

}  // namespace vl::server
