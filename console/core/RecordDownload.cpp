#include "console/core/RecordDownload.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "common/ByteCoding.h"
#include "common/Names.h"

namespace vl::console {
namespace {

// Chunks before the data chunk are looked for only this far into a download.
constexpr std::size_t kHeadBytes = 65536;

bool TagAt(std::span<const std::uint8_t> b, std::size_t at, const char* tag) {
  return at + 4 <= b.size() && std::memcmp(b.data() + at, tag, 4) == 0;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

bool Digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

RecordingCheck CheckRecording(std::span<const std::uint8_t> head, std::uint64_t totalSize) {
  if (totalSize == 0) return RecordingCheck::Empty;
  if (head.size() > totalSize) head = head.first(static_cast<std::size_t>(totalSize));
  if (head.size() < 12 || !TagAt(head, 0, "RIFF") || !TagAt(head, 8, "WAVE") ||
      DecodeLe32(head.data() + 4) < 4)
    return RecordingCheck::NotWave;
  bool haveFormat = false;
  std::uint64_t pos = 12;
  while (true) {
    if (pos + 8 > totalSize) return RecordingCheck::Truncated;
    if (pos + 8 > head.size()) return RecordingCheck::NotWave;
    std::size_t at = static_cast<std::size_t>(pos);
    std::uint64_t size = DecodeLe32(head.data() + at + 4);
    std::uint64_t body = pos + 8;
    if (TagAt(head, at, "fmt ")) {
      if (size < 16) return RecordingCheck::NotWave;
      if (body + 16 > totalSize) return RecordingCheck::Truncated;
      if (body + 16 > head.size()) return RecordingCheck::NotWave;
      std::size_t f = static_cast<std::size_t>(body);
      if (DecodeLe16(head.data() + f + 2) == 0 || DecodeLe32(head.data() + f + 4) == 0 ||
          DecodeLe16(head.data() + f + 12) == 0)
        return RecordingCheck::NotWave;  // channels, sample rate, block align
      haveFormat = true;
    } else if (TagAt(head, at, "data")) {
      if (!haveFormat) return RecordingCheck::NotWave;
      return body + size <= totalSize ? RecordingCheck::Ok : RecordingCheck::Truncated;
    }
    pos = body + size + (size & 1);
  }
}

std::string CleanFileNamePart(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    c = (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) ? '_' : c;
    // Each ".." becomes "_", from the left.
    if (c == '.' && !s.empty() && s.back() == '.') s.back() = '_';
    else s += c;
  }
  if (!s.empty() && s[0] == '.') s[0] = '_';
  return s;
}

std::optional<std::filesystem::path> SaveAsPath(std::string_view chosenName) {
  std::string name(Trim(chosenName));
  if (name.empty()) return std::nullopt;
  if (std::filesystem::path(name).extension() != ".wav") name += ".wav";
  return std::filesystem::path(name);
}

std::vector<std::optional<std::filesystem::path>> FolderSavePaths(
    const std::filesystem::path& folder, std::span<const RecordRow* const> rows) {
  std::vector<std::optional<std::filesystem::path>> paths;
  std::set<std::filesystem::path> used;
  for (const RecordRow* row : rows) {
    const std::string& d = row->Date;
    const std::string& t = row->Time;
    bool good = d.size() == 10 && d[2] == '.' && d[5] == '.' && Digits(d.substr(0, 2)) &&
                Digits(d.substr(3, 2)) && Digits(d.substr(6, 4)) && t.size() == 8 &&
                t[2] == ':' && t[5] == ':' && Digits(t.substr(0, 2)) &&
                Digits(t.substr(3, 2)) && Digits(t.substr(6, 2));
    if (!good) {
      paths.emplace_back();
      continue;
    }
    std::filesystem::path day = folder / (d.substr(6, 4) + d.substr(3, 2) + d.substr(0, 2));
    std::string stem =
        CleanFileNamePart(row->Line) + t.substr(0, 2) + t.substr(3, 2) + t.substr(6, 2);
    std::filesystem::path path = day / (stem + ".wav");
    for (int n = 2; used.count(path); ++n)
      path = day / (stem + " (" + std::to_string(n) + ").wav");
    used.insert(path);
    paths.emplace_back(path);
  }
  return paths;
}

bool CreateDayFolders(std::span<const std::optional<std::filesystem::path>> paths) {
  for (const auto& p : paths) {
    if (!p) continue;
    std::error_code ec;
    std::filesystem::create_directories(p->parent_path(), ec);
    if (ec || !std::filesystem::is_directory(p->parent_path(), ec)) return false;
  }
  return true;
}

std::unique_ptr<TempRecordings> TempRecordings::Open(const Registry& registry) {
  std::optional<std::string> value =
      registry.GetString(names::kConsoleRegistryKey, names::kConsoleTempDataValue);
  std::string folder(value ? Trim(*value) : std::string_view());
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return std::unique_ptr<TempRecordings>(new TempRecordings(folder, false));
  }
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string tmpl = (base / (std::string(names::kConsoleTempPrefix) + "XXXXXX")).string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return nullptr;  // mkdtemp makes it 0700
  return std::unique_ptr<TempRecordings>(new TempRecordings(buf.data(), true));
}

TempRecordings::~TempRecordings() {
  std::error_code ec;
  for (const auto& f : files_) std::filesystem::remove(f, ec);
  if (private_) std::filesystem::remove_all(folder_, ec);
}

std::filesystem::path TempRecordings::ListenPath() const { return folder_ / names::kListenFile; }

std::filesystem::path TempRecordings::NextOpenWithPath() {
  return folder_ / (std::string(names::kOpenWithPrefix) + std::to_string(openWithCounter_++) +
                    ".wav");
}

void TempRecordings::Remember(const std::filesystem::path& file) {
  if (std::find(files_.begin(), files_.end(), file) == files_.end()) files_.push_back(file);
}

RecordingFileWriter::RecordingFileWriter(const std::filesystem::path& target) {
  // A saved recording gets the mode of any new file, and is on the disk once it is reported.
  std::error_code ec;
  file_ = ReplacingFile::Create(target, {.mode = 0666, .exactMode = false, .sync = true}, ec);
}

bool RecordingFileWriter::Append(std::span<const std::uint8_t> bytes) {
  if (!file_.IsOpen() || failed_) return false;
  if (head_.size() < kHeadBytes) {
    std::size_t take = std::min(bytes.size(), kHeadBytes - head_.size());
    head_.insert(head_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
  }
  if (file_.Content().Write(bytes)) {
    failed_ = true;
    return false;
  }
  total_ += bytes.size();
  return true;
}

RecordingCheck RecordingFileWriter::Commit() {
  if (!file_.IsOpen() || failed_) {
    file_.Discard();
    return RecordingCheck::WriteFailed;
  }
  RecordingCheck check = CheckRecording(head_, total_);
  if (check != RecordingCheck::Ok) {
    file_.Discard();
    return check;
  }
  return file_.Commit() ? RecordingCheck::WriteFailed : RecordingCheck::Ok;
}

}  // namespace vl::console
