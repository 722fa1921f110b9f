#include "manager/CallInfoTables.h"

#include <charconv>

namespace vl {
namespace {

std::string Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

std::optional<int> LineNumber(std::string_view text) {
  std::string t = Trim(text);
  if (t.empty() || t.size() > 9) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
  return value;
}

void CallInfoTables::PutIpNumber(const IpNumberInfo& info) {
  MutexLock lock(mutex_);
  for (auto& e : ipNumbers_) {
    if (e.key == info.key && e.deviceSerial == info.deviceSerial && e.channel == info.channel) {
      e.number = info.number;
      e.name = info.name;
      return;
    }
  }
  ipNumbers_.push_back(info);
}

void CallInfoTables::PutQtNumber(const QtNumberInfo& info) {
  MutexLock lock(mutex_);
  for (auto& e : qtNumbers_) {
    if (e.deviceSerial == info.deviceSerial && e.line == info.line) {
      e.number = info.number;
      e.incoming = info.incoming;
      return;
    }
  }
  qtNumbers_.push_back(info);
}

void CallInfoTables::ClearCallInfo() {
  MutexLock lock(mutex_);
  callInfo_.clear();
}

bool CallInfoTables::AddCtiCallInfoRow(const CallInfoRow& row, const std::function<void()>& added) {
  MutexLock lock(mutex_);
  if (callInfo_.size() > kCallInfoLimit) callInfo_.pop_front();
  if (!callInfo_.empty() && row.number.size() == 3) return false;
  callInfo_.push_back(row);
  if (added) added();
  return true;
}

void CallInfoTables::AddImportedCallInfoRow(const CallInfoRow& row, const std::function<void()>& added) {
  MutexLock lock(mutex_);
  callInfo_.push_back(row);
  if (added) added();
  if (callInfo_.size() > kCallInfoLimit) callInfo_.pop_front();
}

void CallInfoTables::CallTablePass(CallTableSearch& search, Binding& binding) {
  MutexLock lock(mutex_);
  for (size_t i = callInfo_.size(); i-- > 0;) {
    const CallInfoRow& row = callInfo_[i];
    if (search.lineName != (search.byExtension ? row.extension : row.trunkLine)) continue;
    if (!search.finalBound) {
      // A row added after the search began counts as within the window.
      if (search.start - row.added >= kCallTableWindow && !search.transferBound) continue;
      binding.extensions.push_back(row.extension);
      binding.times.push_back(row.added);
      binding.number = row.number;
      binding.callerId = row.callerId;
      if (row.flag == 1 && !search.byExtension)
        search.transferBound = true;
      else
        search.finalBound = true;
    }
    callInfo_.erase(callInfo_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

std::vector<std::string> CallInfoTables::CallInfoLines(bool byExtension) const {
  MutexLock lock(mutex_);
  std::vector<std::string> lines;
  for (const CallInfoRow& row : callInfo_) lines.push_back(byExtension ? row.extension : row.trunkLine);
  return lines;
}

void CallInfoTables::IpSearch(std::string_view callKey, std::string_view lineText, Binding& binding) {
  MutexLock lock(mutex_);
  for (auto it = ipNumbers_.begin(); it != ipNumbers_.end(); ++it) {
    if (it->key != callKey || it->channel != lineText) continue;
    binding.extensions.push_back(Trim(it->number));
    if (it->flag == "1") {
      binding.number = "incoming";
      binding.callerId = Trim(it->name);
    } else {
      binding.number = Trim(it->name);
    }
    ipNumbers_.erase(it);
    return;
  }
}

void CallInfoTables::QtSearch(std::string_view deviceSerial, std::string_view lineText, Binding& binding) {
  std::optional<int> line = LineNumber(lineText);
  if (!line) return;
  MutexLock lock(mutex_);
  for (auto it = qtNumbers_.begin(); it != qtNumbers_.end(); ++it) {
    if (it->deviceSerial != deviceSerial || LineNumber(it->line) != line) continue;
    (it->incoming ? binding.callerId : binding.number) = it->number;
    qtNumbers_.erase(it);
    return;
  }
}

void CallInfoTables::LineDataSearch(std::string_view deviceSerial, std::string_view lineText,
                                    Binding& binding) {
  std::optional<int> line = LineNumber(lineText);
  if (!line) return;
  MutexLock lock(mutex_);
  bool bound = false;
  for (size_t i = dch_.size(); i-- > 0;) {
    if (dch_[i].code != *line || dch_[i].deviceSerial != deviceSerial) continue;
    if (!bound) {
      binding.extensions.push_back(dch_[i].firstText);
      binding.number = dch_[i].secondText;
      bound = true;
    }
    dch_.erase(dch_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void CallInfoTables::AddDchRow(const DchRow& row) {
  MutexLock lock(mutex_);
  if (dch_.size() > kCallInfoLimit) dch_.pop_front();
  dch_.push_back(row);
}

std::size_t CallInfoTables::IpNumberCount() const {
  MutexLock lock(mutex_);
  return ipNumbers_.size();
}
std::size_t CallInfoTables::QtNumberCount() const {
  MutexLock lock(mutex_);
  return qtNumbers_.size();
}
std::size_t CallInfoTables::DchCount() const {
  MutexLock lock(mutex_);
  return dch_.size();
}
std::vector<IpNumberInfo> CallInfoTables::IpNumbers() const {
  MutexLock lock(mutex_);
  return {ipNumbers_.begin(), ipNumbers_.end()};
}
std::vector<QtNumberInfo> CallInfoTables::QtNumbers() const {
  MutexLock lock(mutex_);
  return {qtNumbers_.begin(), qtNumbers_.end()};
}
std::vector<CallInfoRow> CallInfoTables::CallInfoRows() const {
  MutexLock lock(mutex_);
  return {callInfo_.begin(), callInfo_.end()};
}
std::vector<DchRow> CallInfoTables::DchRows() const {
  MutexLock lock(mutex_);
  return {dch_.begin(), dch_.end()};
}

bool SearchCallTable(CallInfoTables& tables, CallTableSearch& search, Binding& binding, Clock& clock,
                     std::stop_token stop) {
  for (int pass = 1; pass <= kCallTablePasses; ++pass) {
    tables.CallTablePass(search, binding);
    if (search.finalBound) return true;
    if (pass == kCallTablePasses || !clock.SleepFor(kCallTablePause, stop)) break;
  }
  return false;
}

}  // namespace vl
