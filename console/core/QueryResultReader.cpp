#include "console/core/QueryResultReader.h"

#include <algorithm>
#include <array>

#include "common/ConsoleField.h"
#include "common/platform/Cp1251.h"
#include "console/core/RecordQuery.h"

namespace vl::console {
namespace {

constexpr std::size_t kModeWidth = 2;
constexpr std::size_t kNumberWidth = 10;

// File-scan row: DateTime, CO, LENGTH, NUMBER, EXT, CALLERID, COMMENT, NOTAUTODEL, IEXT.
constexpr std::array<std::size_t, 9> kScanWidths = {30, 30, 10, 35, 100, 30, 100, 1, 2};

bool Blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Text(std::string_view cp1251) { return Cp1251ToUtf8(Trim(cp1251)); }

// A cut of a fixed-position row (1-based first character); short rows give short cuts.
std::string_view Cut(std::string_view row, std::size_t first, std::size_t length) {
  if (first - 1 >= row.size()) return {};
  return row.substr(first - 1, length);
}

// "dd.mm.yyyy hh:mm:ss": the date is characters 1 to 10, the time 12 to 19.
void SetDateTime(RecordRow& row, std::string_view dateTime) {
  row.Date = std::string(dateTime.substr(0, std::min<std::size_t>(10, dateTime.size())));
  row.Time = dateTime.size() > 11 ? std::string(dateTime.substr(11, 8)) : std::string();
}

std::optional<std::int64_t> Count(std::string_view field) {
  std::optional<std::int64_t> v = ParseFieldNumber(UnpackField(field));
  if (!v || *v < 0) return std::nullopt;
  return v;
}

int LenientInt(std::string_view text) {
  std::optional<std::int64_t> v = ParseFieldNumber(text);
  return v && *v >= -1000000 && *v <= 1000000 ? static_cast<int>(*v) : 0;
}

}  // namespace

QueryResultReader::QueryResultReader() = default;

std::size_t QueryResultReader::Need() const {
  switch (step_) {
    case Step::Mode: return kModeWidth;
    case Step::Block:
    case Step::LastBlock: return kResultBlockSize;
    case Step::ScanField: return kScanWidths[scanField_];
    default: return kNumberWidth;
  }
}

QueryResultProgress QueryResultReader::Feed(std::span<const std::uint8_t> bytes) {
  QueryResultProgress out;
  std::string_view in(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  while (!in.empty() && state_ == State::Reading) {
    std::size_t need = Need();
    if (partial_.empty() && in.size() >= need) {
      Field(in.substr(0, need), out);
      in.remove_prefix(need);
      continue;
    }
    std::size_t take = std::min(need - partial_.size(), in.size());
    partial_.append(in.substr(0, take));
    in.remove_prefix(take);
    if (partial_.size() == need) {
      std::string field;
      field.swap(partial_);
      Field(field, out);
    }
  }
  return out;
}

void QueryResultReader::EndOfStream() {
  if (state_ == State::Reading) Fail();
}

void QueryResultReader::Field(std::string_view bytes, QueryResultProgress& out) {
  switch (step_) {
    case Step::Mode:
      databaseMode_ = UnpackField(bytes) != "n";
      step_ = databaseMode_ ? Step::Progress : Step::ScanMarker;
      return;

    case Step::Progress: {
      std::string text = UnpackField(bytes);
      if (!text.empty() && text[0] == 'y') {
        out.ProgressDone = true;
        out.Progress = 100;
        step_ = Step::BlockCount;
        return;
      }
      std::optional<std::int64_t> percent = ParseFieldNumber(text);
      if (!percent) return Fail();
      out.Progress = static_cast<int>(std::clamp<std::int64_t>(*percent, 0, 100));
      return;
    }

    case Step::BlockCount: {
      std::optional<std::int64_t> n = Count(bytes);
      if (!n) return Fail();
      blockCount_ = *n;
      blocksRead_ = 0;
      step_ = blockCount_ > 0 ? Step::Block : Step::Remainder;
      return;
    }

    case Step::Block:
      if (blocksRead_ % 100 == 0 && blocksRead_ != 0) {
        out.CaptionCount = blocksRead_ / 100 * 10000;
        out.CaptionRunning = false;
      }
      AppendBlock(bytes, kRowsPerBlock);
      if (++blocksRead_ == blockCount_) {
        rowCount_ = blockCount_ * static_cast<std::int64_t>(kRowsPerBlock);
        step_ = Step::Remainder;
      }
      return;

    case Step::Remainder: {
      std::optional<std::int64_t> n = Count(bytes);
      if (!n || *n > static_cast<std::int64_t>(kRowsPerBlock)) return Fail();
      remainder_ = *n;
      if (remainder_ == 0) {
        state_ = State::Complete;
        return;
      }
      step_ = Step::LastBlock;
      return;
    }

    case Step::LastBlock:
      AppendBlock(bytes, static_cast<std::size_t>(remainder_));
      rowCount_ += remainder_;
      state_ = State::Complete;
      return;

    case Step::ScanMarker:
      if (UnpackField(bytes) != "yes") {
        state_ = State::Complete;
        return;
      }
      step_ = Step::ScanCount;
      return;

    case Step::ScanCount: {
      std::optional<std::int64_t> n = Count(bytes);
      if (!n) return Fail();
      batchLeft_ = *n;
      rowCount_ += batchLeft_;
      if (rowCount_ % 100 == 0 && rowCount_ != 0) {
        out.CaptionCount = rowCount_;
        out.CaptionRunning = true;
      }
      scanField_ = 0;
      step_ = batchLeft_ > 0 ? Step::ScanField : Step::ScanMarker;
      return;
    }

    case Step::ScanField: {
      std::string text = UnpackField(bytes);
      switch (scanField_) {
        case 0: SetDateTime(scanRow_, text); break;
        case 1: scanRow_.Line = Cp1251ToUtf8(text); break;
        case 2: scanRow_.Length = Cp1251ToUtf8(text); break;
        case 3: scanRow_.Number = Cp1251ToUtf8(text); break;
        case 4: scanRow_.Extensions = Cp1251ToUtf8(text); break;
        case 5: scanRow_.CallerId = Cp1251ToUtf8(text); break;
        case 6: scanRow_.Comment = Cp1251ToUtf8(text); break;
        case 7: scanRow_.KeepMark = text == "1" ? 1 : 0; break;
        case 8: scanRow_.TransferMark = LenientInt(text); break;
      }
      if (++scanField_ < kScanWidths.size()) return;
      rows_.push_back(std::move(scanRow_));
      scanRow_ = RecordRow{};
      scanField_ = 0;
      if (--batchLeft_ == 0) step_ = Step::ScanMarker;
      return;
    }
  }
}

void QueryResultReader::AppendBlock(std::string_view block, std::size_t rows) {
  // The block is one field: it ends at its first NUL, so rows past it are empty.
  block = block.substr(0, std::min(block.size(), block.find('\0')));
  for (std::size_t k = 0; k < rows; ++k) {
    std::string_view row =
        k * kResultRowSize < block.size() ? block.substr(k * kResultRowSize, kResultRowSize)
                                          : std::string_view();
    RecordRow& r = rows_.emplace_back();
    SetDateTime(r, Trim(Cut(row, 1, 20)));
    r.Line = Text(Cut(row, 21, 20));
    r.Length = Text(Cut(row, 41, 10));
    r.Number = Text(Cut(row, 51, 35));
    r.Extensions = Text(Cut(row, 86, 50));
    r.CallerId = Text(Cut(row, 136, 30));
    r.Comment = Text(Cut(row, 166, 20));
    std::string_view keep = Trim(Cut(row, 186, 1));
    r.KeepMark = keep.size() == 1 && keep[0] >= '0' && keep[0] <= '9' ? keep[0] - '0' : 0;
  }
}

std::vector<RecordRow> QueryResultReader::TakeRows() {
  if (!databaseMode_) {
    // Newest first, equal starts in arrival order, unreadable starts at the end.
    std::vector<std::pair<std::int64_t, std::size_t>> order;
    order.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      std::optional<std::int64_t> start = StartNumber(rows_[i].Date, rows_[i].Time);
      order.emplace_back(start ? *start : -1, i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<RecordRow> sorted;
    sorted.reserve(rows_.size());
    for (const auto& [start, index] : order) sorted.push_back(std::move(rows_[index]));
    rows_.clear();
    return sorted;
  }
  std::vector<RecordRow> rows = std::move(rows_);
  rows_.clear();
  return rows;
}

}  // namespace vl::console
