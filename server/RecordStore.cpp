#include "server/RecordStore.h"

#include <filesystem>
#include <vector>

#include "common/Names.h"
#include "common/RecordInfoBlock.h"
#include "common/platform/File.h"
#include "server/RecordsDatabase.h"

namespace vl::server {
namespace {

// A stored recording opened without following links, under its lock (shared to read,
// exclusive to change) until it closes; one whose lock another holds is not opened.
File OpenLocked(const std::string& path, FileAccess access, FileLock lock) {
  std::error_code error;
  File file = File::Open(path, access, error, {.followLinks = false});
  if (file && file.TryLock(lock)) return File();
  return file;
}

// The size of a plain file; nullopt for anything else or a file that is not open.
std::optional<std::uint64_t> PlainSize(const File& file) {
  FileStatus status;
  if (!file || file.Status(status) || !status.regular) return std::nullopt;
  return status.size;
}

std::optional<std::string> ReadTail(const std::string& path) {
  File file = OpenLocked(path, FileAccess::Read, FileLock::Shared);
  std::optional<std::uint64_t> size = PlainSize(file);
  if (!size || *size < kRecordInfoBlockSize) return std::nullopt;
  std::string tail(kRecordInfoBlockSize, '\0');
  if (file.ReadExactAt(*size - kRecordInfoBlockSize, tail.data(), tail.size())) return std::nullopt;
  return tail;
}

constexpr const char* kRowMatch = " WHERE \"DATE\" = ?2 AND \"TIME\" = ?3 AND CO = ?4";

void BindId(sqlite3_stmt* s, const RecordId& id) {
  BindText(s, 2, id.Date);
  BindText(s, 3, id.Time);
  BindText(s, 4, id.LineName);
}

bool Execute(sqlite3* db, const std::string& sql, const RecordId& id,
             const std::function<void(sqlite3_stmt*)>& bindFirst) {
  if (!db) return false;
  Statement s = Prepare(db, sql);
  if (!s) return false;
  bindFirst(s.get());
  BindId(s.get(), id);
  return sqlite3_step(s.get()) == SQLITE_DONE;
}

}  // namespace

std::optional<RecordExtensions> ExtensionsFromRows(sqlite3* db, const RecordId& id) {
  if (!db) return std::nullopt;
  Statement row = Prepare(db, std::string("SELECT EXT, IEXT, rowid, ?1 FROM calls") + kRowMatch + " LIMIT 1");
  if (!row) return std::nullopt;
  sqlite3_bind_null(row.get(), 1);
  BindId(row.get(), id);
  if (sqlite3_step(row.get()) != SQLITE_ROW) return std::nullopt;
  RecordExtensions out{ColumnText(row.get(), 0), false};
  if (sqlite3_column_int64(row.get(), 1) != 0) return out;

  // Later rows of the line, oldest first, until the next first part.
  Statement later = Prepare(db,
                            "SELECT EXT, IEXT FROM calls WHERE CO = ?1 AND (\"DATE\" > ?2 OR (\"DATE\" = ?2 AND"
                            " (\"TIME\" > ?3 OR (\"TIME\" = ?3 AND rowid > ?4))))"
                            " ORDER BY \"DATE\", \"TIME\", rowid");
  if (!later) return out;
  BindText(later.get(), 1, id.LineName);
  BindText(later.get(), 2, id.Date);
  BindText(later.get(), 3, id.Time);
  sqlite3_bind_int64(later.get(), 4, sqlite3_column_int64(row.get(), 2));
  while (sqlite3_step(later.get()) == SQLITE_ROW) {
    std::int64_t iext = sqlite3_column_int64(later.get(), 1);
    if (iext == 0) break;
    if (iext != 2) continue;
    out.Ext.append(",").append(ColumnText(later.get(), 0));
    out.Joined = true;
  }
  return out;
}

bool MayTouchRecord(const RecordVisibility& visibility, sqlite3* db, const RecordId& id,
                    const std::string& path) {
  if (visibility.Unrestricted) return true;
  if (std::optional<RecordExtensions> ext = ExtensionsFromRows(db, id))
    return ext->Joined ? visibility.SeesJoined(ext->Ext) : visibility.SeesSingle(ext->Ext);
  if (std::optional<std::string> tail = ReadTail(path)) {
    FormatResult<RecordInfo> info = ParseRecordTail(*tail);
    if (info.ok()) return visibility.SeesJoined(info->Extensions);
  }
  return false;
}

bool InsideStore(const std::string& storageFolder, const std::string& path) {
  std::error_code ec;
  std::filesystem::path store =
      std::filesystem::weakly_canonical(std::filesystem::path(storageFolder) / names::kVoiceData, ec);
  if (ec) return false;
  std::filesystem::path file = std::filesystem::weakly_canonical(path, ec);
  if (ec) return false;
  auto s = store.begin(), f = file.begin();
  for (; s != store.end(); ++s, ++f)
    if (f == file.end() || *s != *f) return false;
  // The day folder and the file: exactly two more parts.
  return std::distance(f, file.end()) == 2;
}

bool SendStoredFile(const std::string& path, const std::function<bool(std::string_view)>& send) {
  File file = OpenLocked(path, FileAccess::Read, FileLock::Shared);
  if (!PlainSize(file)) return false;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    std::size_t got = 0;
    if (file.Read(buffer.data(), buffer.size(), got)) return false;
    if (got == 0) return true;
    if (!send(std::string_view(buffer.data(), got))) return false;
  }
}

bool WriteTailComment(const std::string& path, std::string_view comment) {
  File file = OpenLocked(path, FileAccess::Update, FileLock::Exclusive);
  std::optional<std::uint64_t> size = PlainSize(file);
  if (!size || *size < kRecordInfoBlockSize) return false;
  const std::uint64_t at = *size - kRecordInfoBlockSize;
  std::string tail(kRecordInfoBlockSize, '\0');
  if (file.ReadExactAt(at, tail.data(), tail.size())) return false;
  return !file.WriteAt(at, SetTailComment(tail, comment));
}

bool WriteKeepMark(const std::string& path, char mark) {
  File file = OpenLocked(path, FileAccess::Update, FileLock::Exclusive);
  std::optional<std::uint64_t> size = PlainSize(file);
  if (!size || *size < kRecordInfoBlockSize) return false;
  return !file.WriteAt(*size - kRecordInfoBlockSize, std::string_view(&mark, 1));
}

void DeleteStoredFile(const std::string& path) {
  File file = OpenLocked(path, FileAccess::Read, FileLock::Exclusive);
  std::error_code ec;
  if (PlainSize(file)) std::filesystem::remove(path, ec);
}

bool UpdateRowComment(sqlite3* db, const RecordId& id, std::string_view comment) {
  return Execute(db, std::string("UPDATE calls SET COMMENT = ?1") + kRowMatch, id,
                 [&](sqlite3_stmt* s) { BindText(s, 1, comment); });
}

bool UpdateRowKeep(sqlite3* db, const RecordId& id, std::int64_t notAutoDelete) {
  return Execute(db, std::string("UPDATE calls SET NOTAUTODEL = ?1") + kRowMatch, id,
                 [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, notAutoDelete); });
}

bool DeleteRows(sqlite3* db, const RecordId& id) {
  return Execute(db, std::string("DELETE FROM calls") + kRowMatch, id, [](sqlite3_stmt*) {});
}

}  // namespace vl::server
