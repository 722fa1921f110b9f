#include "server/RecordScan.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "common/ConsoleField.h"
#include "common/ByteCoding.h"
#include "common/Names.h"
#include "common/RecordInfoBlock.h"
#include "common/WavHeader.h"
#include "common/platform/Cp1251.h"
#include "common/platform/File.h"

namespace vl::server {
namespace {

constexpr std::size_t kDayNameSize = 8;
// "hhmmss.wav" at the end of a stored file's name.
constexpr std::size_t kNameTailSize = 10;

// Older header: the 'I' that says it holds texts, where its texts start, their widths.
constexpr std::size_t kOldTextMarkOffset = 36;
constexpr std::size_t kOldTextsOffset = 52;
constexpr std::uint32_t kOldCommentWidth = 100, kOldNumberWidth = 35, kOldExtensionWidth = 28;
constexpr std::int32_t kOldOutgoing = 2;

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::int64_t Number(std::string_view digits) {
  std::int64_t v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

std::string Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return std::string(text);
}

// A count (at most width) and that many bytes of text.
bool CountedText(ByteReader& r, std::uint32_t width, std::string& out) {
  std::int32_t count = 0;
  std::string_view text;
  if (!r.Le32(count) || count < 0 || static_cast<std::uint32_t>(count) > width ||
      !r.Bytes(static_cast<std::size_t>(count), text))
    return false;
  out = Trimmed(text);
  return true;
}

// The header of earlier installations that carried the call texts itself.
std::optional<StoredCall> ParseOldHeader(std::string_view head) {
  StoredCall call;
  call.OldHeader = true;
  if (head.size() <= kOldTextMarkOffset) return std::nullopt;
  ByteReader r(head);
  if (!r.Skip(kOldTextsOffset)) return std::nullopt;
  if (head[kOldTextMarkOffset] != 'I') {
    std::int32_t rate = 0;
    if (!r.Le32(rate)) return std::nullopt;
    call.BytesPerSecond = static_cast<std::uint32_t>(rate);
    return call;
  }
  std::string comment, number, extensions;
  std::int32_t direction = 0, rate = 0;
  if (!CountedText(r, kOldCommentWidth, comment) || !r.Skip(8) || !r.Le32(direction) || !r.Skip(4) ||
      !CountedText(r, kOldNumberWidth, number) || !r.Skip(4) || !CountedText(r, kOldExtensionWidth, extensions) ||
      !r.Skip(24) || !r.Le32(rate))
    return std::nullopt;
  const bool outgoing = direction == kOldOutgoing;
  call.Number = outgoing ? number : std::string();
  call.CallerId = outgoing ? std::string() : number;
  call.Extensions = extensions;
  call.Comment = comment;
  call.BytesPerSecond = static_cast<std::uint32_t>(rate);
  return call;
}

// A field of the row, or the single blank that stands for an absent text.
std::string OrBlank(const std::string& text) { return text.empty() ? " " : text; }

// A stored file read without following links. Non-blocking: a FIFO under a recording's name
// must not hang the scan (and the store lock).
std::optional<StoredCall> ReadStoredCall(const std::string& path, std::uint64_t& size) {
  std::error_code error;
  File file = File::Open(path, FileAccess::Read, error, {.followLinks = false, .nonBlocking = true});
  FileStatus status;
  if (!file || file.Status(status) || !status.regular) return std::nullopt;
  size = status.size;
  std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(size, kScanHeadSize)), '\0');
  if (file.ReadExactAt(0, head.data(), head.size())) return std::nullopt;
  std::string tail;
  if (size >= kRecordInfoBlockSize) {
    tail.resize(kRecordInfoBlockSize);
    if (file.ReadExactAt(size - kRecordInfoBlockSize, tail.data(), tail.size())) return std::nullopt;
  }
  return ParseStoredCall(head, tail, size);
}

std::vector<std::string> EntryNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  return names;
}

bool EndsWithWav(std::string_view name) {
  std::string_view ext = name.substr(name.size() - 4);
  return ext.size() == 4 && ext[0] == '.' && (ext[1] | 0x20) == 'w' && (ext[2] | 0x20) == 'a' && (ext[3] | 0x20) == 'v';
}

struct Candidate {
  std::int64_t start;  // hhmmss
  std::string name;
};

// The listed recordings of one day folder, latest start first.
std::vector<ScanRow> ScanDay(const std::string& folder, std::string_view day, const QueryPeriod& period,
                             const QueryFilters& filters, const RecordVisibility& visibility) {
  const std::int64_t date = Number(day);
  std::vector<Candidate> candidates;
  for (std::string& name : EntryNames(folder)) {
    // Dot names are the intake's files in progress; a name without the start digits and
    // ".wav" is not a stored recording and is passed over.
    if (name.size() < kNameTailSize || name[0] == '.' || !EndsWithWav(name)) continue;
    std::string_view digits = std::string_view(name).substr(name.size() - kNameTailSize, 6);
    if (!AllDigits(digits)) continue;
    std::int64_t start = Number(digits);
    if ((date == period.DateFromNumber && start < period.TimeFromNumber) ||
        (date == period.DateToNumber && start > period.TimeToNumber))
      continue;
    if (filters.UseLines &&
        !filters.Lines.Contains(Utf8ToCp1251(std::string_view(name).substr(0, name.size() - kNameTailSize))))
      continue;
    candidates.push_back({start, std::move(name)});
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.start != b.start ? a.start > b.start : a.name < b.name;
  });

  std::vector<ScanRow> rows;
  const std::string dayText =
      std::string(day.substr(6, 2)) + "." + std::string(day.substr(4, 2)) + "." + std::string(day.substr(0, 4));
  for (const Candidate& c : candidates) {
    std::uint64_t size = 0;
    std::optional<StoredCall> call = ReadStoredCall(folder + "/" + c.name, size);
    if (!call || !StoredCallPasses(*call, filters, visibility)) continue;
    const std::string& n = c.name;
    const std::size_t t = n.size() - kNameTailSize;
    ScanRow row;
    row.StartTime = dayText + " " + n.substr(t, 2) + ":" + n.substr(t + 2, 2) + ":" + n.substr(t + 4, 2);
    row.LineName = Utf8ToCp1251(std::string_view(n).substr(0, t));
    row.Length = StoredLength(size, call->BytesPerSecond);
    if (call->OldHeader) {
      row.Number = OrBlank(call->Number);
      row.CallerId = OrBlank(call->CallerId);
      row.Extensions = OrBlank(call->Extensions);
      row.Comment = OrBlank(call->Comment);
    } else {
      row.Number = call->Number;
      row.CallerId = call->CallerId;
      row.Extensions = call->Extensions;
      row.Comment = call->Comment;
    }
    row.Kept = call->Kept;
    row.ExtensionIndex = call->CodeByte;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::optional<StoredCall> ParseStoredCall(std::string_view head, std::string_view tail, std::uint64_t fileSize) {
  // Every header, old or standard, opens as a WAV file; offset 12 opens the first chunk
  // of a standard header ("fmt ").
  if (head.size() <= 12 || head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WAVE") return std::nullopt;
  if (head[12] != 'f') return ParseOldHeader(head);
  // A standard file holds its header and then, at its end, the tail: anything shorter is
  // damaged, and its "tail" would be header bytes.
  if (fileSize < kPcmHeaderSize + kRecordInfoBlockSize || head.size() < kPcmHeaderSize ||
      tail.size() != kRecordInfoBlockSize || tail.substr(1, 3) != "NUM")
    return std::nullopt;
  FormatResult<RecordInfo> info = ParseRecordTail(tail);
  if (!info.ok()) return std::nullopt;
  StoredCall call;
  call.Number = info->Number;
  call.Extensions = info->Extensions;
  call.CallerId = info->CallerId;
  call.Comment = info->Comment;
  call.Kept = info->Kept();
  call.CodeByte = info->CodeByte;
  call.BytesPerSecond = DecodeLe32(head.data() + 28);
  return call;
}

bool StoredCallPasses(const StoredCall& call, const QueryFilters& filters, const RecordVisibility& visibility) {
  if (filters.UseNumbers && !filters.Numbers.Contains(Trimmed(call.CallerId)) &&
      !filters.Numbers.Contains(Trimmed(call.Number)))
    return false;
  if (call.OldHeader) {
    if (call.Extensions.empty()) return !filters.UseExtensions && visibility.Unrestricted;
    return ExtensionPasses(filters, visibility, call.Extensions);
  }
  if (call.CodeByte == 0) return ExtensionListPasses(filters, visibility, call.Extensions);
  // A code byte names the one extension of the list that counts (1-based).
  if (call.CodeByte < 0) return false;
  std::optional<std::vector<std::string>> items = vl::NumberList(call.Extensions).Texts();
  const std::size_t index = static_cast<std::size_t>(call.CodeByte) - 1;
  if (!items || index >= std::max<std::size_t>(items->size(), 1)) return false;
  return ExtensionPasses(filters, visibility, items->empty() ? std::string() : (*items)[index]);
}

std::string StoredLength(std::uint64_t fileSize, std::uint32_t bytesPerSecond) {
  const std::uint64_t audio = fileSize > kPcmHeaderSize ? fileSize - kPcmHeaderSize : 0;
  return FormatSecondsColon(static_cast<std::int64_t>(audio / std::max<std::uint32_t>(bytesPerSecond, 1000)));
}

void ScanStoredRecordings(const std::string& storageFolder, const QueryPeriod& period, const QueryFilters& filters,
                          const RecordVisibility& visibility, NamedMutex* storeLock,
                          const std::function<bool(const ScanRow&)>& emit) {
  std::string store = storageFolder;
  if (!store.empty() && store.back() == '/') store.pop_back();
  store.append("/").append(names::kVoiceData);
  std::vector<std::string> days;
  for (std::string& name : EntryNames(store)) {
    if (name.size() != kDayNameSize || !AllDigits(name)) continue;
    const std::int64_t date = Number(name);
    if (date >= period.DateFromNumber && date <= period.DateToNumber) days.push_back(std::move(name));
  }
  std::sort(days.rbegin(), days.rend());
  for (const std::string& day : days) {
    std::vector<ScanRow> rows;
    {
      // VLManager moves recordings in and retention deletes them under this lock: a day
      // is read as a whole. It is released before the console is written to, so a slow
      // console never holds up the intake.
      std::optional<NamedMutexGuard> guard;
      if (storeLock) guard.emplace(*storeLock);
      rows = ScanDay(store + "/" + day, day, period, filters, visibility);
    }
    for (const ScanRow& row : rows)
      if (!emit(row)) return;
  }
}

std::string EncodeScanRow(const ScanRow& row) {
  return PackField(row.StartTime, 30) + PackField(row.LineName, 30) + PackField(row.Length, 10) +
         PackField(row.Number, 35) + PackField(row.Extensions, 100) + PackField(row.CallerId, 30) +
         PackField(row.Comment, 100) + PackField(row.Kept ? "1" : "0", 1) +
         PackField(std::to_string(row.ExtensionIndex), 2);
}

bool ScanBatches::Add(const ScanRow& row) {
  if (failed_) return false;
  pending_ += EncodeScanRow(row);
  if (++count_ == kScanBatchRows) return Flush();
  return true;
}

bool ScanBatches::Flush() {
  if (count_ == 0) return !failed_;
  std::string batch = PackField("yes", kStreamFieldWidth) + PackField(std::to_string(count_), kStreamFieldWidth);
  batch += pending_;
  pending_.clear();
  count_ = 0;
  try {
    out_.WriteAll(batch.data(), batch.size());
  } catch (const ConnectionError&) {
    failed_ = true;
  }
  return !failed_;
}

bool ScanBatches::Finish() {
  if (!Flush()) return false;
  try {
    WriteField(out_, "no", kStreamFieldWidth);
  } catch (const ConnectionError&) {
    failed_ = true;
  }
  return !failed_;
}

}  // namespace vl::server
