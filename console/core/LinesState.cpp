#include "console/core/LinesState.h"

#include <set>

#include "common/ConsoleField.h"
#include "console/core/LoginRules.h"

namespace vl::console {
namespace {

std::optional<std::int64_t> IntOf(std::string_view text) { return ParseFieldNumber(Trimmed(text)); }

char FamilyLetter(std::string_view serial) { return serial.size() > 8 ? serial[8] : '\0'; }

// Takes the write to columns 3 and 4 unless a later push has already written them.
bool TakeNumberWrite(LineRow& row, std::uint64_t order) {
  if (order == 0) return true;
  if (order <= row.numberOrder) return false;
  row.numberOrder = order;
  return true;
}

}  // namespace

int LinesOfFamily(std::string_view serial) {
  switch (FamilyLetter(serial)) {
    case 'T': return 4;
    case 'C': return 8;
    case 'B': return 30;
    case 'M': return 40;
    case '7': return 1;
    default: return 0;
  }
}

void LinesState::Clear() {
  rows_.clear();
  online_.clear();
  busy_.clear();
  kinds_.clear();
  listenRow = -1;
}

int LinesState::AddRow(std::string serial, std::string name, std::string line, bool online) {
  int row = RowCount();
  rows_.push_back(LineRow{std::move(serial), std::move(name), std::move(line), {}, {}});
  if (online) online_.insert(row);
  return row;
}

void LinesState::AddDeviceRows(const std::string& serial, int count, bool online) {
  for (int n = 1; n <= count; ++n) AddRow(serial, {}, std::to_string(n), online);
}

bool LinesState::HasDevice(std::string_view serial) const {
  for (const auto& r : rows_)
    if (r.serial == serial) return true;
  return false;
}

void LinesState::SetBusy(int row, bool busy) {
  if (busy) busy_.insert(row);
  else busy_.erase(row);
}

bool LinesState::SetDeviceOnline(std::string_view serial, bool online) {
  bool changed = false;
  for (int r = 0; r < RowCount(); ++r) {
    if (rows_[static_cast<std::size_t>(r)].serial != serial) continue;
    if (online) changed |= online_.insert(r).second;
    else changed |= online_.erase(r) != 0;
  }
  return changed;
}

int LinesState::FindRow(std::string_view serial, std::string_view line) const {
  for (int r = 0; r < RowCount(); ++r) {
    const LineRow& row = rows_[static_cast<std::size_t>(r)];
    if (row.serial != serial) continue;
    auto a = IntOf(row.line);
    auto b = IntOf(line);
    if (!a || !b) return -1;
    if (*a == *b) return r;
  }
  return -1;
}

bool LinesState::MarkLineBusy(std::string_view serial, std::string_view line) {
  int r = FindRow(serial, line);
  if (r < 0) return false;
  return busy_.insert(r).second;
}

bool LinesState::MarkLineFree(std::string_view serial, std::string_view line, bool clearNumber,
                              std::uint64_t order) {
  int r = FindRow(serial, line);
  if (r < 0) return false;
  bool changed = busy_.erase(r) != 0;
  LineRow& row = rows_[static_cast<std::size_t>(r)];
  if (clearNumber && TakeNumberWrite(row, order)) {
    changed |= !row.number.empty() || !row.direction.empty();
    row.number.clear();
    row.direction.clear();
  }
  return changed;
}

bool LinesState::ShowLineNumber(std::string_view serial, std::string_view line,
                                std::string_view shown, std::string_view directionText,
                                std::uint64_t order) {
  int r = FindRow(serial, line);
  if (r < 0) return false;
  LineRow& row = rows_[static_cast<std::size_t>(r)];
  if (!TakeNumberWrite(row, order)) return false;
  row.number = shown;
  row.direction = directionText;
  return true;
}

bool LinesState::ShowLineNumberRetry(std::string_view lineId, std::string_view shown,
                                     std::string_view directionText) {
  bool written = false;
  for (int j = 0; j < RowCount(); ++j) {
    LineRow& row = rows_[static_cast<std::size_t>(j)];
    bool extension = FamilyLetter(row.serial) == 'C' || DeviceKind(row.serial).value_or(false);
    auto a = IntOf(row.name);
    auto b = IntOf(shown);
    bool match = extension && a && b && *a == *b;
    if (!match) match = (!extension && row.name == lineId) || (extension && row.name == shown);
    if (!match || !IsBusy(j)) continue;
    row.number = shown;
    row.direction = directionText;
    written = true;
  }
  return written;
}

LinesState::Removal LinesState::RemoveDevice(std::string_view serial) {
  Removal out;
  std::erase_if(kinds_, [&](const auto& k) { return k.first == serial; });
  int first = -1, last = -1;
  for (int r = 0; r < RowCount(); ++r)
    if (rows_[static_cast<std::size_t>(r)].serial == serial) {
      if (first < 0) first = r;
      last = r;
    }
  if (first < 0) return out;
  // A device's rows follow each other, as the login and the pushes lay them out.
  const int n = last - first + 1;
  rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
  auto renumber = [&](std::set<int>& rows) {
    std::set<int> kept;
    for (int r : rows)
      if (r < first) kept.insert(r);
      else if (r > last) kept.insert(r - n);
    rows = std::move(kept);
  };
  renumber(online_);
  renumber(busy_);
  if (listenRow >= first && listenRow <= last) {
    listenRow = -1;
    out.listenedLineRemoved = true;
  } else if (listenRow > last) {
    listenRow -= n;
  }
  out.firstRow = first;
  out.rows = n;
  return out;
}

void LinesState::SetDeviceKind(const std::string& serial, bool extensions) {
  kinds_.emplace_back(serial, extensions);
}

bool LinesState::ChangeDeviceKind(std::string_view serial, bool extensions) {
  for (auto& [s, k] : kinds_)
    if (s == serial) {
      k = extensions;
      return true;
    }
  return false;
}

std::optional<bool> LinesState::DeviceKind(std::string_view serial) const {
  for (const auto& [s, k] : kinds_)
    if (s == serial) return k;
  return std::nullopt;
}

int LinesState::FirstDuplicateName() const {
  std::set<std::string> seen;
  for (int r = 0; r < RowCount(); ++r) {
    std::string name = Trimmed(rows_[static_cast<std::size_t>(r)].name);
    if (name.empty()) continue;
    if (!seen.insert(name).second) return r;
  }
  return -1;
}

std::optional<LineNameGroups> LinesState::LineNames() const {
  if (FirstDuplicateName() >= 0) return std::nullopt;
  LineNameGroups groups;
  std::string previous;
  int qmsNames = 0;
  for (const auto& row : rows_) {
    bool first = row.serial != previous;
    previous = row.serial;
    std::string name = Trimmed(row.name);
    LineNameGroup* group = nullptr;
    switch (FamilyLetter(row.serial)) {
      case 'M':
        if (first) {
          groups.qms.serials.push_back(row.serial);
          qmsNames = 0;
        }
        if (qmsNames < 40) {
          groups.qms.names.push_back(name);
          ++qmsNames;
        }
        continue;
      case '7':
        if (first) {
          groups.qms.serials.push_back(row.serial);
          groups.qms.names.push_back(name);
          groups.qms.names.resize(groups.qms.names.size() + 39);
        }
        continue;
      case 'C': group = &groups.qc; break;
      case 'B': group = &groups.qb; break;
      case 'T': group = &groups.qt; break;
      default: continue;
    }
    if (first) group->serials.push_back(row.serial);
    group->names.push_back(name);
  }
  return groups;
}

}  // namespace vl::console
