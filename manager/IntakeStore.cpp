#include "manager/IntakeStore.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include "common/Names.h"
#include "common/SmallFile.h"
#include "common/platform/NamedMutex.h"
#include "common/platform/Cp1251.h"
#include "common/platform/ExchangeFile.h"
#include "manager/ManagerLog.h"

namespace vl {
namespace {

constexpr const char* kJournalFolder = ".intake";
constexpr std::size_t kMaxJournalSize = 256 * 1024;

struct Journal {
  std::string source;  // name in TempData
  std::string target;
  std::string staged;
  bool copied = false;     // the staged file is a copy; the recording stays till the end
  bool converted = false;  // staged is a folder the converter writes the stored file into
  std::uint64_t inode = 0;  // with device: the file that becomes the stored one
  std::uint64_t device = 0;
  std::uint64_t sourceSize = 0;  // audio bytes of the staged file, before the tail
  std::string tail;
  std::string notice;
  std::vector<CallRow> rows;
  bool noticed = false;
};

std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::optional<std::string> Unhex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = value(hex[i]), lo = value(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi << 4 | lo);
  }
  return out;
}

std::string EncodeRow(const CallRow& r) {
  const char sep = '\x1f';
  return r.co + sep + r.date + sep + r.time + sep + r.length + sep + r.ext + sep + std::to_string(r.iext) + sep +
         r.number + sep + r.callerId;
}

std::optional<CallRow> DecodeRow(const std::string& text) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == '\x1f')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  if (parts.size() != 8) return std::nullopt;
  CallRow r{parts[0], parts[1], parts[2], parts[3], parts[4], 0, parts[6], parts[7]};
  try {
    r.iext = std::stoi(parts[5]);
  } catch (...) {
    return std::nullopt;
  }
  return r;
}

std::string EncodeJournal(const Journal& j) {
  std::string out;
  auto put = [&](const char* key, std::string_view value) {
    out += key;
    out += '=';
    out += Hex(value);
    out += '\n';
  };
  put("source", j.source);
  put("target", j.target);
  put("staged", j.staged);
  put("copied", j.copied ? "1" : "0");
  put("converted", j.converted ? "1" : "0");
  put("inode", std::to_string(j.inode));
  put("device", std::to_string(j.device));
  put("size", std::to_string(j.sourceSize));
  put("tail", j.tail);
  put("notice", j.notice);
  for (const CallRow& row : j.rows) put("row", EncodeRow(row));
  put("noticed", j.noticed ? "1" : "0");
  return out;
}

std::optional<Journal> DecodeJournal(std::string_view text) {
  Journal j;
  bool haveTarget = false, haveInode = false;
  while (!text.empty()) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;  // a journal is written whole
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view key = line.substr(0, eq);
    std::optional<std::string> value = Unhex(line.substr(eq + 1));
    if (!value) return std::nullopt;
    try {
      if (key == "source") j.source = *value;
      else if (key == "target") j.target = *value, haveTarget = true;
      else if (key == "staged") j.staged = *value;
      else if (key == "copied") j.copied = *value == "1";
      else if (key == "converted") j.converted = *value == "1";
      else if (key == "inode") j.inode = std::stoull(*value), haveInode = true;
      else if (key == "device") j.device = std::stoull(*value);
      else if (key == "size") j.sourceSize = std::stoull(*value);
      else if (key == "tail") j.tail = *value;
      else if (key == "notice") j.notice = *value;
      else if (key == "noticed") j.noticed = *value == "1";
      else if (key == "row") {
        std::optional<CallRow> row = DecodeRow(*value);
        if (!row) return std::nullopt;
        j.rows.push_back(*row);
      }
    } catch (...) {
      return std::nullopt;
    }
  }
  if (!haveTarget || !haveInode || j.staged.empty() || j.source.empty()) return std::nullopt;
  return j;
}

std::string JournalPath(const std::string& tempData, const std::string& source) {
  return JournalFolder(tempData) + "/" + source;
}

bool WriteJournal(const std::string& tempData, const Journal& j) {
  std::string folder = JournalFolder(tempData);
  mkdir(folder.c_str(), 0770);
  std::error_code ec = WriteExchangeFile(JournalPath(tempData, j.source), EncodeJournal(j));
  if (ec) LogManager("cannot write the intake journal of " + Cp1251ToUtf8(j.source) + ": " + ec.message());
  return !ec;
}

void DropJournal(const std::string& tempData, const std::string& source) {
  unlink(JournalPath(tempData, source).c_str());
}

bool IsFile(const std::string& path, std::uint64_t inode, std::uint64_t device) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && st.st_ino == inode && st.st_dev == device;
}

bool SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool WriteAllAt(int fd, std::string_view bytes, off_t at) {
  while (!bytes.empty()) {
    ssize_t n = pwrite(fd, bytes.data(), bytes.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    at += n;
  }
  return true;
}

// Cuts the staged file back to its audio, appends the tail and syncs it. Idempotent.
bool AddTail(const std::string& staged, std::uint64_t audioSize, const std::string& tail, std::string* error) {
  int fd = open(staged.c_str(), O_WRONLY | O_CLOEXEC);
  bool ok = fd >= 0 && ftruncate(fd, static_cast<off_t>(audioSize)) == 0 &&
            WriteAllAt(fd, tail, static_cast<off_t>(audioSize)) && fsync(fd) == 0;
  if (!ok) *error = strerror(errno);
  if (fd >= 0) close(fd);
  return ok;
}

// Copies source into a new staged file created exclusively (a stale one is removed first).
bool CopyToStaged(const std::string& source, const std::string& staged, std::string* error) {
  unlink(staged.c_str());
  int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    *error = strerror(errno);
    return false;
  }
  int out = open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
  if (out < 0) {
    *error = strerror(errno);
    close(in);
    return false;
  }
  bool ok = true;
  char buffer[65536];
  off_t at = 0;
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAllAt(out, std::string_view(buffer, static_cast<size_t>(n)), at)) {
      ok = false;
      break;
    }
    at += n;
  }
  if (!ok) *error = strerror(errno);
  close(in);
  close(out);
  if (!ok) unlink(staged.c_str());
  return ok;
}

// The one file a conversion left in its stage folder, or empty.
std::string StagedFile(const std::string& stage) {
  std::string found;
  if (DIR* dir = opendir(stage.c_str())) {
    while (dirent* e = readdir(dir))
      if (e->d_type == DT_REG || e->d_type == DT_UNKNOWN) {
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) found = stage + "/" + e->d_name;
      }
    closedir(dir);
  }
  return found;
}

void RemoveStage(const std::string& stage) {
  if (DIR* dir = opendir(stage.c_str())) {
    while (dirent* e = readdir(dir))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) unlink((stage + "/" + e->d_name).c_str());
    closedir(dir);
  }
  rmdir(stage.c_str());
}

bool SyncFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

void Step(const IntakeEffects& effects, IntakeStep step) {
  if (effects.step) effects.step(step);
}

void Fail(const std::string& source, const std::string& what) {
  LogManager(Cp1251ToUtf8(source) + " - not stored: " + what);
}

// From the stored file in place: notice, rows, the recording and the journal go.
void Finish(const std::string& tempData, Journal& j, const IntakeEffects& effects, bool recovering) {
  std::string name = Cp1251ToUtf8(j.source);
  // Before the recording goes, its copy's name must be on disk; a moved recording has only
  // changed its name, and its tail was synced before.
  if (j.copied) SyncFolder(Folder(j.target));
  if (!j.noticed && !j.notice.empty()) {
    if (effects.writeNotice && !effects.writeNotice(j.notice)) LogManager(name + " - the new-record notice was not written");
    j.noticed = true;
    WriteJournal(tempData, j);
  }
  Step(effects, IntakeStep::Noticed);
  for (const CallRow& row : j.rows)
    if (effects.writeRow && !effects.writeRow(row, recovering)) LogManager(name + " - its call row was not written");
  Step(effects, IntakeStep::RowsWritten);
  if (j.copied) unlink((tempData + "/" + j.source).c_str());
  Step(effects, IntakeStep::SourceGone);
  DropJournal(tempData, j.source);
}

// From a staged file with its audio: tail, rename into place, finish. On a taken target the
// recording goes back to TempData (when it was moved) and the intake fails.
IntakeResult PlaceAndFinish(const std::string& tempData, Journal& j, const IntakeEffects& effects, bool recovering) {
  std::string error;
  if (!AddTail(j.staged, j.sourceSize, j.tail, &error)) {
    Fail(j.source, "cannot add the tail: " + error);
    if (!j.copied) {
      (void)truncate(j.staged.c_str(), static_cast<off_t>(j.sourceSize));
      rename(j.staged.c_str(), (tempData + "/" + j.source).c_str());
    } else {
      // A link shares the recording's bytes: cut the tail off again before letting it go.
      (void)truncate(j.staged.c_str(), static_cast<off_t>(j.sourceSize));
      unlink(j.staged.c_str());
    }
    DropJournal(tempData, j.source);
    return IntakeResult::Failed;
  }
  Step(effects, IntakeStep::Tailed);
  std::error_code ec;
  {
    // The store's lock: retention and the server's scans of VoiceData see a file whole or not.
    NamedMutex store(names::kStoreLock);
    NamedMutexGuard guard(store);
    ec = RenameNoReplace(j.staged, j.target);
  }
  if (ec) {
    Fail(j.source, (ec == std::errc::file_exists ? "a stored file of that name exists: " : "cannot rename into place: ") +
                       j.target + " (" + ec.message() + ")");
    if (!j.copied) {
      (void)truncate(j.staged.c_str(), static_cast<off_t>(j.sourceSize));
      if (rename(j.staged.c_str(), (tempData + "/" + j.source).c_str()) != 0)
        LogManager(Cp1251ToUtf8(j.source) + " - cannot move back to TempData, kept as " + j.staged);
    } else {
      // A link shares the recording's bytes: cut the tail off again before letting it go.
      (void)truncate(j.staged.c_str(), static_cast<off_t>(j.sourceSize));
      unlink(j.staged.c_str());
    }
    DropJournal(tempData, j.source);
    return IntakeResult::Failed;
  }
  Step(effects, IntakeStep::Renamed);
  Finish(tempData, j, effects, recovering);
  return IntakeResult::Stored;
}

// From a finished conversion (the recording gone, the file in the stage folder): into place,
// then finish. A taken name keeps the converted file where it is, logged.
IntakeResult PlaceConverted(const std::string& tempData, Journal& j, const IntakeEffects& effects, bool recovering) {
  std::string file = StagedFile(j.staged);
  if (file.empty()) {
    if (access(j.target.c_str(), F_OK) == 0) {
      rmdir(j.staged.c_str());
      Finish(tempData, j, effects, recovering);
      return IntakeResult::Stored;
    }
    LogManager(Cp1251ToUtf8(j.source) + " - the conversion left no file");
    rmdir(j.staged.c_str());
    DropJournal(tempData, j.source);
    return IntakeResult::Failed;
  }
  SyncFile(file);
  Step(effects, IntakeStep::Tailed);
  std::error_code ec;
  {
    NamedMutex store(names::kStoreLock);
    NamedMutexGuard guard(store);
    ec = RenameNoReplace(file, j.target);
  }
  if (ec) {
    Fail(j.source, "cannot rename the converted file into place: " + j.target + " (" + ec.message() +
                       "); it is kept as " + file);
    DropJournal(tempData, j.source);
    return IntakeResult::Failed;
  }
  rmdir(j.staged.c_str());
  Step(effects, IntakeStep::Renamed);
  Finish(tempData, j, effects, recovering);
  return IntakeResult::Stored;
}

}  // namespace

std::string StageFolderName(const std::string& sourceName) { return "." + sourceName + ".conv"; }

std::string StagedName(const std::string& sourceName) { return "." + sourceName + ".part"; }

std::string JournalFolder(const std::string& tempData) { return tempData + "/" + kJournalFolder; }

IntakeResult StoreRecording(const IntakeRequest& r, const IntakeEffects& effects) {
  std::string source = r.tempData + "/" + r.sourceName;
  struct stat st;
  if (stat(source.c_str(), &st) != 0) {
    Fail(r.sourceName, std::string("cannot read it: ") + strerror(errno));
    return IntakeResult::Failed;
  }
  Journal j;
  j.source = r.sourceName;
  j.target = r.dayFolder + "/" + r.storedName;
  j.staged = r.dayFolder + "/" + StagedName(r.sourceName);
  j.inode = st.st_ino;
  j.device = st.st_dev;
  j.sourceSize = static_cast<std::uint64_t>(st.st_size);
  j.tail = r.tail;
  j.notice = r.notice;
  j.rows = r.rows;
  if (access(j.target.c_str(), F_OK) == 0) {
    Fail(r.sourceName, "a stored file of that name exists: " + j.target);
    return IntakeResult::Failed;
  }
  std::string error;
  if (effects.convert) {
    j.converted = true;
    j.copied = true;  // a recording the converter could not delete goes at the end
    j.staged = r.dayFolder + "/" + StageFolderName(r.sourceName);
    if (!WriteJournal(r.tempData, j)) {
      Fail(r.sourceName, "no journal");
      return IntakeResult::Failed;
    }
    Step(effects, IntakeStep::JournalWritten);
    RemoveStage(j.staged);
    bool converted = mkdir(j.staged.c_str(), 0770) == 0;
    if (!converted) {
      error = strerror(errno);
    } else {
      // The store's lock: conversions and moves into the store take turns with retention.
      NamedMutex store(names::kStoreLock);
      NamedMutexGuard guard(store);
      converted = effects.convert(source, j.staged, &error);
    }
    if (!converted) {
      RemoveStage(j.staged);
      DropJournal(r.tempData, r.sourceName);
      Fail(r.sourceName, "conversion failed: " + error);
      return IntakeResult::Failed;
    }
    Step(effects, IntakeStep::Staged);
    return PlaceConverted(r.tempData, j, effects, false);
  }
  // A second name in the day folder, not a rename: a rename out of TempData would hold up the
  // watch of TempData until it knew that no second half was coming. The recording's own name
  // goes last.
  bool staged = false;
  j.copied = true;
  unlink(j.staged.c_str());
  bool journal = WriteJournal(r.tempData, j);
  if (journal) Step(effects, IntakeStep::JournalWritten);
  if (!journal) {
    error = "no journal";
  } else if (link(source.c_str(), j.staged.c_str()) == 0) {
    staged = true;
  } else if (errno != EXDEV) {
    error = strerror(errno);
  } else {
    // Another file system: a copy, the recording stays till the end.
    staged = CopyToStaged(source, j.staged, &error);
    if (staged) {
      struct stat built;
      staged = stat(j.staged.c_str(), &built) == 0;
      if (staged) {
        j.copied = true;
        j.inode = built.st_ino;
        j.device = built.st_dev;
        j.sourceSize = static_cast<std::uint64_t>(built.st_size);
        staged = WriteJournal(r.tempData, j);
        if (!staged) {
          error = "no journal";
          unlink(j.staged.c_str());
        }
      }
    }
  }
  if (!staged) {
    Fail(r.sourceName, "cannot stage it in " + r.dayFolder + ": " + error);
    DropJournal(r.tempData, r.sourceName);
    return IntakeResult::Failed;
  }
  Step(effects, IntakeStep::Staged);
  return PlaceAndFinish(r.tempData, j, effects, false);
}

void RecoverIntakes(const std::string& tempData, const IntakeEffects& effects) {
  std::string folder = JournalFolder(tempData);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir))
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  closedir(dir);
  for (const std::string& name : names) {
    std::string path = folder + "/" + name;
    FormatResult<std::string> text = ReadSmallFile(path, kMaxJournalSize);
    std::optional<Journal> j = text ? DecodeJournal(*text) : std::nullopt;
    if (!j || j->source != name) {
      LogManager("intake journal " + Cp1251ToUtf8(name) + " is damaged; dropped");
      unlink(path.c_str());
      continue;
    }
    std::string source = tempData + "/" + j->source;
    if (j->converted) {
      if (access(source.c_str(), F_OK) == 0 && access(j->target.c_str(), F_OK) != 0) {
        // Cut short before the stored file was in place: take the recording in anew.
        RemoveStage(j->staged);
        DropJournal(tempData, name);
      } else {
        LogManager(Cp1251ToUtf8(name) + " - finishing an interrupted intake");
        PlaceConverted(tempData, *j, effects, true);
      }
      continue;
    }
    if (IsFile(j->target, j->inode, j->device)) {
      LogManager(Cp1251ToUtf8(name) + " - finishing an interrupted intake");
      Finish(tempData, *j, effects, true);
    } else if (IsFile(j->staged, j->inode, j->device)) {
      LogManager(Cp1251ToUtf8(name) + " - finishing an interrupted intake");
      PlaceAndFinish(tempData, *j, effects, true);
    } else if (access(source.c_str(), F_OK) == 0) {
      unlink(j->staged.c_str());
      DropJournal(tempData, name);
    } else {
      LogManager(Cp1251ToUtf8(name) + " - interrupted intake left nothing to finish");
      unlink(j->staged.c_str());
      DropJournal(tempData, name);
    }
  }
}

}  // namespace vl
