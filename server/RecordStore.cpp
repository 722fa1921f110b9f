#include "server/RecordStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "common/Names.h"
#include "common/RecordInfoBlock.h"
#include "server/RecordsDatabase.h"

namespace vl::server {
namespace {

// A descriptor with the file's lock, released with it.
class LockedFile {
 public:
  LockedFile(const std::string& path, int flags, int lockKind) {
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ >= 0 && ::flock(fd_, lockKind | LOCK_NB) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~LockedFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  int fd() const { return fd_; }
  std::optional<off_t> Size() const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return st.st_size;
  }

 private:
  int fd_ = -1;
};

bool WriteAt(int fd, const char* bytes, std::size_t n, off_t at) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, bytes, n, at);
    if (w <= 0) return false;
    bytes += w;
    n -= static_cast<std::size_t>(w);
    at += w;
  }
  return true;
}

bool ReadAt(int fd, char* out, std::size_t n, off_t at) {
  while (n > 0) {
    ssize_t r = ::pread(fd, out, n, at);
    if (r <= 0) return false;
    out += r;
    n -= static_cast<std::size_t>(r);
    at += r;
  }
  return true;
}

std::optional<std::string> ReadTail(const std::string& path) {
  LockedFile file(path, O_RDONLY, LOCK_SH);
  std::optional<off_t> size = file.Size();
  if (!size || *size < static_cast<off_t>(kRecordInfoBlockSize)) return std::nullopt;
  std::string tail(kRecordInfoBlockSize, '\0');
  if (!ReadAt(file.fd(), tail.data(), tail.size(), *size - static_cast<off_t>(kRecordInfoBlockSize)))
    return std::nullopt;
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
  LockedFile file(path, O_RDONLY, LOCK_SH);
  if (!file.Size()) return false;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = ::read(file.fd(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (n == 0) return true;
    if (!send(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return false;
  }
}

bool WriteTailComment(const std::string& path, std::string_view comment) {
  LockedFile file(path, O_RDWR, LOCK_EX);
  std::optional<off_t> size = file.Size();
  if (!size || *size < static_cast<off_t>(kRecordInfoBlockSize)) return false;
  const off_t at = *size - static_cast<off_t>(kRecordInfoBlockSize);
  std::string tail(kRecordInfoBlockSize, '\0');
  if (!ReadAt(file.fd(), tail.data(), tail.size(), at)) return false;
  std::string edited = SetTailComment(tail, comment);
  return WriteAt(file.fd(), edited.data(), edited.size(), at);
}

bool WriteKeepMark(const std::string& path, char mark) {
  LockedFile file(path, O_RDWR, LOCK_EX);
  std::optional<off_t> size = file.Size();
  if (!size || *size < static_cast<off_t>(kRecordInfoBlockSize)) return false;
  return WriteAt(file.fd(), &mark, 1, *size - static_cast<off_t>(kRecordInfoBlockSize));
}

void DeleteStoredFile(const std::string& path) {
  LockedFile file(path, O_RDONLY, LOCK_EX);
  if (file.Size()) ::unlink(path.c_str());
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
