#include "manager/IntakeStore.h"

#include <cstdint>
#include <filesystem>
#include <optional>

#include "common/Names.h"
#include "common/SmallFile.h"
#include "common/platform/Cp1251.h"
#include "common/platform/DurableFile.h"
#include "common/platform/ExchangeFile.h"
#include "common/platform/NamedMutex.h"
#include "manager/ManagerLog.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

constexpr const char* kJournalFolder = ".intake";
constexpr const char* kCutFolder = ".cut";
constexpr std::string_view kStagedNoticeEnd = ".notice";
constexpr std::size_t kMaxJournalSize = 256 * 1024;

struct Journal {
  std::string source;  // name in TempData
  std::string target;
  std::string staged;
  FileIdentity file;  // the file that becomes the stored one, size = its audio; inode 0: not yet
  std::string tail;
  std::string notice;
  std::vector<CallRow> rows;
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
  put("device", std::to_string(j.file.device));
  put("inode", std::to_string(j.file.inode));
  put("size", std::to_string(j.file.size));
  put("tail", j.tail);
  put("notice", j.notice);
  for (const CallRow& row : j.rows) put("row", EncodeRow(row));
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
      else if (key == "device") j.file.device = std::stoull(*value);
      else if (key == "inode") j.file.inode = std::stoull(*value), haveInode = true;
      else if (key == "size") j.file.size = std::stoull(*value);
      else if (key == "tail") j.tail = *value;
      else if (key == "notice") j.notice = *value;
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

// The notice waits here, whole, from before the journal is written until it is moved into the
// ring: while the journal exists, the staged notice's absence means that the reader has it.
// A '.' name, so that the journal folder's listing passes it by.
std::string StagedNoticePath(const std::string& tempData, const std::string& source) {
  return JournalFolder(tempData) + "/." + source + std::string(kStagedNoticeEnd);
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Removes a name; false (with the reason) when it is still there.
bool Remove(const std::string& path, std::string* error = nullptr) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec && error) *error = ec.message();
  return !ec;
}

// What went wrong, "disk full" first when that is why.
std::string Why(const std::error_code& ec) { return IsDiskFull(ec) ? "disk full (" + ec.message() + ")" : ec.message(); }

bool SameFile(const std::string& path, const FileIdentity& file) {
  std::optional<FileIdentity> id = IdentifyFile(path);
  return id && id->SameFile(file);
}

// One intake at work: the journal, where it lives, and what it does to the world.
class Intake {
 public:
  Intake(std::string tempData, Journal journal, const IntakeEffects& effects, bool resuming)
      : tempData_(std::move(tempData)), j_(std::move(journal)), effects_(effects), resuming_(resuming) {}

  const Journal& J() const { return j_; }
  Journal& J() { return j_; }
  std::string Source() const { return tempData_ + "/" + j_.source; }

  bool Save() {
    std::error_code ec = WriteExchangeFile(JournalPath(tempData_, j_.source), EncodeJournal(j_));
    if (ec) Report("cannot write its intake journal: " + Why(ec));
    return !ec;
  }
  std::string StagedNotice() const { return StagedNoticePath(tempData_, j_.source); }
  void Drop() { Remove(JournalPath(tempData_, j_.source)); }
  // Undone: the notice that was never given goes with the journal.
  void DropWithNotice() {
    Remove(StagedNotice());
    Drop();
  }

  void Report(const std::string& message) const {
    if (effects_.report)
      effects_.report(message);
    else
      LogManager(Cp1251ToUtf8(j_.source) + " - " + message);
  }
  void Step(IntakeStep step) const {
    if (effects_.step) effects_.step(step);
  }
  IntakeResult Fail(const std::string& what) const {
    Report("not stored: " + what);
    return IntakeResult::Failed;
  }

  // From a staged file with its audio: tail, into place, finish.
  IntakeResult Place() {
    if (std::error_code ec = WriteFileEnd(j_.staged, j_.file.size, j_.tail))
      return Unstage("cannot add the tail: " + Why(ec));
    Step(IntakeStep::Tailed);
    std::error_code ec;
    {
      // The store's lock: retention and the server's scans of VoiceData see a file whole or not.
      NamedMutex store(names::kStoreLock);
      NamedMutexGuard guard(store);
      ec = RenameNoReplace(j_.staged, j_.target);
    }
    if (ec)
      return Unstage((ec == std::errc::file_exists ? "a stored file of that name exists: " : "cannot rename into place: ") +
                     j_.target + " (" + ec.message() + ")");
    Step(IntakeStep::Renamed);
    return Finish();
  }

  // The staged file goes, its tail cut off first: a linked one shares the recording's bytes.
  // When that cannot be done the journal stays, so that the tail is never taken for audio.
  IntakeResult Unstage(const std::string& why) {
    std::string error;
    if (Exists(j_.staged) && SameFile(j_.staged, j_.file)) {
      if (std::error_code ec = TruncateFile(j_.staged, j_.file.size)) {
        Report("cannot cut the tail off again: " + Why(ec));
        return Fail(why);
      }
    }
    if (!Remove(j_.staged, &error)) Report("cannot remove " + j_.staged + ": " + error);
    DropWithNotice();
    return Fail(why);
  }

  // From the stored file in place: rows, notice, the recording's name and the journal go.
  IntakeResult Finish() {
    // Before the recording goes, a copy's name must be on disk; a linked recording only gained
    // a name, and its tail was synced before.
    const std::string source = Source();
    if (std::optional<FileIdentity> id = IdentifyFile(source); id && !id->SameFile(j_.file))
      SyncFolder(fs::path(j_.target).parent_path());
    for (const CallRow& row : j_.rows)
      if (!effects_.writeRow || !effects_.writeRow(row, resuming_)) return IntakeResult::Pending;
    Step(IntakeStep::RowsWritten);
    if (Exists(StagedNotice())) {
      if (!effects_.publishNotice || !effects_.publishNotice(StagedNotice())) {
        Report("its new-record notice waits: it cannot be placed in TempData");
        return IntakeResult::Pending;
      }
      Step(IntakeStep::NoticePublished);
    }
    std::string error;
    if (!Remove(source, &error)) {
      Report("stored, but it cannot be removed from TempData: " + error);
      return IntakeResult::Pending;
    }
    Step(IntakeStep::SourceGone);
    Drop();
    return IntakeResult::Stored;
  }

 private:
  std::string tempData_;
  Journal j_;
  const IntakeEffects& effects_;
  bool resuming_;
};

}  // namespace

std::string StagedName(const std::string& sourceName) { return "." + sourceName + ".part"; }

std::string JournalFolder(const std::string& tempData) { return tempData + "/" + kJournalFolder; }

std::string CutFolder(const std::string& tempData) { return tempData + "/" + kCutFolder; }

namespace {

// The journal of a request, before anything is done.
Journal JournalOf(const IntakeRequest& r) {
  Journal j;
  j.source = r.sourceName;
  j.target = r.dayFolder + "/" + r.storedName;
  j.staged = r.dayFolder + "/" + StagedName(r.sourceName);
  j.tail = r.tail;
  j.notice = r.notice;
  j.rows = r.rows;
  return j;
}

IntakeRequest RequestOf(const std::string& tempData, const Journal& j) {
  IntakeRequest r;
  r.tempData = tempData;
  r.sourceName = j.source;
  r.dayFolder = fs::path(j.target).parent_path().string();
  r.storedName = fs::path(j.target).filename().string();
  r.tail = j.tail;
  r.notice = j.notice;
  r.rows = j.rows;
  return r;
}

}  // namespace

IntakeResult StoreRecording(const IntakeRequest& r, const IntakeEffects& effects) {
  Intake intake(r.tempData, JournalOf(r), effects, false);
  Journal& jr = intake.J();
  const std::string source = intake.Source();
  std::error_code ec;
  std::optional<FileIdentity> recording = IdentifyFile(source, &ec);
  if (!recording) return intake.Fail("cannot read it: " + ec.message());
  if (Exists(jr.target)) return intake.Fail("a stored file of that name exists: " + jr.target);
  // A second name in the day folder, not a rename: a rename out of TempData would hold up the
  // watch of TempData until it knew that no second half was coming. Its file is the
  // recording's, known before it is made.
  const bool convert = static_cast<bool>(effects.convert);
  if (!convert) jr.file = *recording;
  fs::create_directory(JournalFolder(r.tempData), ec);
  if (!jr.notice.empty()) {
    // Not synced, like the journal beside it: the order of these steps guards against kills;
    // against a power cut only the stored file and its name are synced, before the recording
    // goes.
    if (std::error_code ec = WriteExchangeFile(intake.StagedNotice(), jr.notice))
      return intake.Fail("its new-record notice cannot be staged: " + Why(ec));
  }
  if (!intake.Save()) {
    intake.DropWithNotice();
    return intake.Fail("no journal");
  }
  intake.Step(IntakeStep::JournalWritten);
  Remove(jr.staged);  // left by an intake that failed
  std::string error;
  bool staged = false, linked = false;
  if (convert) {
    staged = effects.convert(source, jr.staged, &error);
    if (!staged) error = "conversion failed: " + error;
  } else if (!(ec = HardLink(source, jr.staged))) {
    staged = linked = true;
  } else if (ec == std::errc::cross_device_link) {
    // Another file system: a copy; the recording stays till the end.
    ec = CopyFileExclusive(source, jr.staged);
    staged = !ec;
    if (!staged) error = "cannot copy it to " + r.dayFolder + ": " + Why(ec);
  } else {
    error = "cannot stage it in " + r.dayFolder + ": " + Why(ec);
  }
  if (staged && !linked) {
    // A file of its own: named in the journal before anything else is done to it.
    std::optional<FileIdentity> built = IdentifyFile(jr.staged, &ec);
    staged = built && (jr.file = *built, intake.Save());
    if (!staged) error = built ? "no journal" : "the staged file is gone: " + ec.message();
  }
  if (!staged) {
    Remove(jr.staged);
    intake.DropWithNotice();
    return intake.Fail(error);
  }
  intake.Step(IntakeStep::Staged);
  return intake.Place();
}

bool HasOpenIntake(const std::string& tempData, const std::string& sourceName) {
  return Exists(JournalPath(tempData, sourceName));
}

namespace {

// The journals of a folder: every name but the '.' ones, which are journal writes under way.
std::vector<std::string> JournalNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!name.empty() && name[0] != '.') names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

std::vector<std::string> OpenIntakes(const std::string& tempData) { return JournalNames(JournalFolder(tempData)); }

IntakeResult ResumeIntake(const std::string& tempData, const std::string& name, const IntakeEffects& effects) {
  const std::string path = JournalPath(tempData, name);
  FormatResult<std::string> text = ReadSmallFile(path, kMaxJournalSize);
  std::optional<Journal> decoded = text ? DecodeJournal(*text) : std::nullopt;
  if (!decoded || decoded->source != name) {
    if (!Exists(path)) return IntakeResult::RolledBack;
    Journal unknown;
    unknown.source = name;
    Intake damaged(tempData, unknown, effects, true);
    damaged.Report("its intake journal is damaged; dropped");
    damaged.DropWithNotice();
    return IntakeResult::RolledBack;
  }
  Intake intake(tempData, std::move(*decoded), effects, true);
  const Journal& j = intake.J();
  if (j.file.inode == 0) {
    // A copy or conversion cut short; the recording was not touched.
    Remove(j.staged);
    intake.DropWithNotice();
    return IntakeResult::RolledBack;
  }
  if (SameFile(j.target, j.file)) {
    intake.Report("finishing an interrupted intake");
    return intake.Finish();
  }
  if (SameFile(j.staged, j.file)) {
    intake.Report("finishing an interrupted intake");
    return intake.Place();
  }
  const std::string source = intake.Source();
  Remove(j.staged);  // not the journal's file: a copy cut short, or none
  if (std::optional<FileIdentity> recording = IdentifyFile(source)) {
    // The tail may be on the recording's own bytes.
    if (recording->SameFile(j.file) && recording->size > j.file.size) {
      if (std::error_code ec = TruncateFile(source, j.file.size)) {
        intake.Report("cannot cut the tail off again: " + Why(ec));
        return IntakeResult::Failed;
      }
    }
    intake.DropWithNotice();
    return IntakeResult::RolledBack;
  }
  intake.Report("an interrupted intake left nothing to finish: " + j.target + " is not ours");
  intake.DropWithNotice();
  return IntakeResult::Failed;
}

namespace {

constexpr std::string_view kKeepPiece = "keep";
constexpr std::string_view kDropPiece = "drop";

std::string CutPath(const std::string& tempData, const std::string& source) {
  return CutFolder(tempData) + "/" + source;
}

std::string EncodeCut(const CutRequest& r) {
  std::string out;
  for (const CutPiece& piece : r.pieces) {
    out += piece.keep ? kKeepPiece : kDropPiece;
    out += '=';
    out += Hex(EncodeJournal(JournalOf(piece.request)));
    out += '\n';
  }
  return out;
}

std::optional<std::vector<CutPiece>> DecodeCut(const std::string& tempData, std::string_view text) {
  std::vector<CutPiece> pieces;
  while (!text.empty()) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view key = line.substr(0, eq);
    if (key != kKeepPiece && key != kDropPiece) return std::nullopt;
    std::optional<std::string> journal = Unhex(line.substr(eq + 1));
    std::optional<Journal> j = journal ? DecodeJournal(*journal) : std::nullopt;
    if (!j) return std::nullopt;
    pieces.push_back({RequestOf(tempData, *j), key == kKeepPiece});
  }
  return pieces;
}

void ReportCut(const PieceEffects& effects, const std::string& source, const std::string& message) {
  IntakeEffects e = effects(source);
  if (e.report)
    e.report(message);
  else
    LogManager(Cp1251ToUtf8(source) + " - " + message);
}

// Every piece stored, resumed or dropped; the cut's journal goes when none waits.
IntakeResult StorePieces(const std::string& tempData, const std::string& source, const std::vector<CutPiece>& pieces,
                         const PieceEffects& effects) {
  bool waiting = false;
  for (const CutPiece& piece : pieces) {
    const std::string& name = piece.request.sourceName;
    const IntakeEffects e = effects(name);
    if (HasOpenIntake(tempData, name)) {
      IntakeResult resumed = ResumeIntake(tempData, name, e);
      if (resumed == IntakeResult::Stored) continue;
      if (resumed != IntakeResult::RolledBack) {
        waiting = true;
        continue;
      }
    }
    const std::string path = tempData + "/" + name;
    if (!Exists(path)) continue;  // stored before
    if (!piece.keep) {
      std::string error;
      if (!Remove(path, &error)) {
        ReportCut(effects, name, "cannot be deleted: " + error);
        waiting = true;
      }
      continue;
    }
    if (StoreRecording(piece.request, e) != IntakeResult::Stored) waiting = true;
  }
  if (waiting) return IntakeResult::Pending;
  Remove(CutPath(tempData, source));
  return IntakeResult::Stored;
}

}  // namespace

IntakeResult StoreCutRecording(const CutRequest& r, const std::function<bool()>& cut, const PieceEffects& effects) {
  std::error_code ec;
  fs::create_directory(CutFolder(r.tempData), ec);
  if (std::error_code ec = WriteExchangeFile(CutPath(r.tempData, r.sourceName), EncodeCut(r))) {
    ReportCut(effects, r.sourceName, "not cut: no journal of the cut: " + Why(ec));
    return IntakeResult::Failed;
  }
  if (!cut()) {
    Remove(CutPath(r.tempData, r.sourceName));
    return IntakeResult::RolledBack;
  }
  return StorePieces(r.tempData, r.sourceName, r.pieces, effects);
}

bool HasOpenCut(const std::string& tempData, const std::string& sourceName) {
  return Exists(CutPath(tempData, sourceName));
}

std::vector<std::string> OpenCuts(const std::string& tempData) { return JournalNames(CutFolder(tempData)); }

IntakeResult ResumeCut(const std::string& tempData, const std::string& source, const PieceEffects& effects) {
  const std::string path = CutPath(tempData, source);
  FormatResult<std::string> text = ReadSmallFile(path, kMaxJournalSize);
  std::optional<std::vector<CutPiece>> pieces = text ? DecodeCut(tempData, *text) : std::nullopt;
  if (!pieces) {
    if (!Exists(path)) return IntakeResult::RolledBack;
    ReportCut(effects, source, "the journal of its cut is damaged; dropped");
    Remove(path);
    return IntakeResult::RolledBack;
  }
  if (Exists(tempData + "/" + source)) {
    // Cut short before the recording went: its pieces, whole or not, go.
    for (const CutPiece& piece : *pieces) {
      Remove(tempData + "/" + piece.request.sourceName);
      Remove(tempData + "/." + piece.request.sourceName);
    }
    Remove(path);
    return IntakeResult::RolledBack;
  }
  ReportCut(effects, source, "finishing an interrupted cut");
  return StorePieces(tempData, source, *pieces, effects);
}

void ClearIntakeLeftovers(const std::string& tempData) {
  const std::string folder = JournalFolder(tempData);
  std::vector<std::string> leftovers;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] != '.') continue;
    // ".<recording>.notice" stays while its journal does; anything else with a '.' is the
    // temporary file of a write that never finished.
    const bool stagedNotice = name.size() > 1 + kStagedNoticeEnd.size() && name[1] != '.' &&
                              name.ends_with(kStagedNoticeEnd);
    if (stagedNotice &&
        Exists(folder + "/" + name.substr(1, name.size() - 1 - kStagedNoticeEnd.size())))
      continue;
    leftovers.push_back(folder + "/" + name);
  }
  for (fs::directory_iterator it(CutFolder(tempData), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!name.empty() && name[0] == '.') leftovers.push_back(it->path().string());
  }
  for (const std::string& path : leftovers) Remove(path);
}

}  // namespace vl
