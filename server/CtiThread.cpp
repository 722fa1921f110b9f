#include "server/CtiThread.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "common/platform/Cp1251.h"
#include "common/platform/WholeFile.h"
#include "server/LinePushes.h"
#include "server/ServerForm.h"
#include "server/ServerLog.h"

namespace vl::server {
namespace {

constexpr std::size_t kMaxAnsiName = 259;
constexpr int kOpenAttempts = 100;
constexpr int kDeleteAttempts = 10;
constexpr std::chrono::milliseconds kAttemptPause{100};

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The first character as the pairing compares it.
char Class(const std::string& lineId) {
  return lineId.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(lineId[0])));
}

std::string Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return std::string(text);
}

// The decimal form of a text that reads as a whole number, as "0201" gives "201".
std::optional<std::string> WholeNumber(std::string_view text) {
  long long value = 0;
  const char* begin = text.data();
  if (!text.empty() && text[0] == '+') ++begin;
  auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return std::to_string(value);
}

// The line as the consoles know it: "CO 01" is 01, "DCS 0001 12" (after CO) is 12.
std::string PushedLineId(const std::string& lineId) {
  std::string id = lineId;
  if (id.size() > 2 && StartsWith(id, "CO")) id = Trim(std::string_view(id).substr(2));
  if (id.size() > 8 && StartsWith(id, "DCS")) id = Trim(std::string_view(id).substr(8));
  return id;
}

// Makes room for one more entry: at the cap the oldest goes, logged once until the list is back
// under half of it.
template <typename T>
void MakeRoom(std::vector<T>& list, std::size_t cap, bool& logged, const char* what) {
  if (list.size() >= cap) {
    if (!std::exchange(logged, true))
      Log("cti", "more than " + std::to_string(cap) + " " + what + " without their end: the oldest are dropped");
    list.erase(list.begin());
  } else if (list.size() < cap / 2) {
    logged = false;
  }
}

bool IsCallEventName(std::string_view name) {
  return StartsWith(name, "cal") || StartsWith(name, "cha") || StartsWith(name, "del") || StartsWith(name, "sta");
}

}  // namespace

CtiThread::CtiThread(ServerForm& form, std::string folder, Clock& clock)
    : FolderWatcherThread("CtiThread", folder, WatchFilter::LastWrite, WatchOptions{.subfolders = true}, &clock),
      form_(form),
      folder_(std::move(folder)),
      clock_(clock) {}

CtiThread::~CtiThread() { TerminateAndWait(); }

void CtiThread::Rescan() {
  for (const std::string& name : FilesOldestFirst(folder_, IsCallEventName)) OnCtiFile(name);
}

std::optional<std::string> CtiThread::ReadAndDelete(const std::string& path) {
  std::optional<std::string> bytes;
  std::error_code ec;
  for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
    bytes = ReadFileStart(path, kCtiEventRecordSize, ec);
    if (bytes) break;
    // Files come whole by rename: one that is gone was taken already and will not come back.
    if (ec == std::errc::no_such_file_or_directory) return std::nullopt;
    if (attempt == kOpenAttempts || WaitForTerminate(kAttemptPause)) {
      Log("cti", "call event file " + Cp1251ToUtf8(path) + " dropped: " + ec.message());
      return std::nullopt;
    }
  }
  for (int attempt = 1; attempt <= kDeleteAttempts; ++attempt) {
    std::filesystem::remove(path, ec);  // a name already gone is no error
    if (!ec) break;
    if (attempt == kDeleteAttempts || WaitForTerminate(kAttemptPause)) break;
  }
  return bytes;
}

void CtiThread::OnCtiFile(const std::string& diskName) {
  const std::string name = Utf8ToCp1251(diskName);
  if (name.size() > kMaxAnsiName || !IsCallEventName(name)) return;
  std::optional<std::string> bytes = ReadAndDelete(folder_ + "/" + diskName);
  if (!bytes) return;
  const CtiEventFields fields = ReadCtiEventText(*bytes);
  Bound();

  std::optional<std::size_t> current;
  bool groupCall = false;
  if (StartsWith(name, "cal")) {
    CallData(fields, current);
  } else if (StartsWith(name, "changedat")) {
    const std::string& lineId = fields[0];
    const std::string& oldCallId = fields[1];
    const std::string& newCallId = fields[2];
    auto row = std::find_if(ctiCalls_.begin(), ctiCalls_.end(),
                            [&](const CtiCallRow& r) { return r.LineId == lineId && r.CallId == oldCallId; });
    if (row == ctiCalls_.end()) return;
    row->CallId = newCallId;
    current = static_cast<std::size_t>(row - ctiCalls_.begin());
  } else if (StartsWith(name, "del")) {
    const std::string& lineId = fields[0];
    const std::string& callId = fields[1];
    const std::string& caller = fields[2];
    const std::string& called = fields[3];
    auto row = std::find_if(ctiCalls_.begin(), ctiCalls_.end(), [&](const CtiCallRow& r) {
      return r.LineId == lineId && (dcMode_ ? r.Caller == caller && r.Called == called : r.CallId == callId);
    });
    if (row != ctiCalls_.end()) ctiCalls_.erase(row);
    {
      MutexLock lock(form_.CtiLock);
      auto& lines = form_.CtiLineCalls;
      auto entry = std::find_if(lines.begin(), lines.end(), [&](const CtiLineCall& e) { return e.LineId == lineId; });
      if (entry != lines.end()) lines.erase(entry);
    }
    // A group call whose last extension leg is left pairs that leg with its trunk.
    if (dcMode_ || !(StartsWith(lineId, "E") || StartsWith(lineId, "G"))) return;
    auto group = std::find_if(groupCallIds_.begin(), groupCallIds_.end(),
                              [&](const CtiGroupCallId& g) { return g.CallId == callId; });
    if (group == groupCallIds_.end()) return;
    const std::string groupId = group->CallId;
    auto extensions = std::count_if(ctiCalls_.begin(), ctiCalls_.end(), [&](const CtiCallRow& r) {
      return StartsWith(r.LineId, "E") && r.CallId == groupId;
    });
    if (extensions != 1) return;
    groupCallIds_.erase(group);
    auto trunk = std::find_if(ctiCalls_.begin(), ctiCalls_.end(),
                              [&](const CtiCallRow& r) { return Class(r.LineId) == 'C' && r.CallId == groupId; });
    if (trunk == ctiCalls_.end()) return;
    current = static_cast<std::size_t>(trunk - ctiCalls_.begin());
    groupCall = true;
  } else {
    return;  // state and party changes: read and deleted only
  }
  if (!dcMode_ && current) Pair(*current, groupCall);
}

void CtiThread::CallData(const CtiEventFields& fields, std::optional<std::size_t>& current) {
  const std::string& lineId = fields[0];
  const std::string& callId = fields[1];
  const std::string& caller = fields[2];
  const std::string& called = fields[3];
  if (lineId.size() > 1 && StartsWith(lineId, "DC")) dcMode_ = true;
  if (!dcMode_) {
    auto row = std::find_if(ctiCalls_.begin(), ctiCalls_.end(),
                            [&](const CtiCallRow& r) { return r.LineId == lineId && r.CallId == callId; });
    if (row != ctiCalls_.end()) {
      row->Caller = caller;
      row->Called = called;
      current = static_cast<std::size_t>(row - ctiCalls_.begin());
      return;
    }
  }
  MakeRoom(ctiCalls_, kMaxCalls, callsCapLogged_, "calls");
  ctiCalls_.push_back({lineId, callId, caller, called, clock_.Now()});
  current = ctiCalls_.size() - 1;
}

void CtiThread::Pair(std::size_t current, bool groupCall) {
  const std::string callId = ctiCalls_[current].CallId;
  auto sameCall = [&](std::size_t i) { return i != current && ctiCalls_[i].CallId == callId; };

  // D line and C line: the trunk takes the extension's caller and shows its number.
  if (!groupCall) {
    for (std::size_t i = 0; i < ctiCalls_.size(); ++i) {
      if (!sameCall(i)) continue;
      const char a = Class(ctiCalls_[i].LineId), b = Class(ctiCalls_[current].LineId);
      if (!((a == 'D' && b == 'C') || (a == 'C' && b == 'D'))) continue;
      CtiCallRow& c = a == 'C' ? ctiCalls_[i] : ctiCalls_[current];
      const CtiCallRow& d = a == 'D' ? ctiCalls_[i] : ctiCalls_[current];
      if (!c.Caller.empty()) continue;
      c.Caller = d.Caller;
      SendCtiEvent(c.LineId, d.LineId.size() > 4 ? d.LineId.substr(4) : std::string(), d.Caller, false, true);
    }
  }

  // G line and C line: remembered until one extension is left of the group.
  bool grouped = false;
  for (std::size_t i = 0; i < ctiCalls_.size(); ++i) {
    if (!sameCall(i)) continue;
    const char a = Class(ctiCalls_[i].LineId), b = Class(ctiCalls_[current].LineId);
    if (!((a == 'G' && b == 'C') || (a == 'C' && b == 'G'))) continue;
    MakeRoom(groupCallIds_, kMaxGroupCallIds, groupCapLogged_, "group calls");
    groupCallIds_.push_back({callId, clock_.Now()});
    CtiCallRow& c = a == 'C' ? ctiCalls_[i] : ctiCalls_[current];
    const CtiCallRow& g = a == 'G' ? ctiCalls_[i] : ctiCalls_[current];
    if (c.Caller.empty()) c.Caller = g.Caller;
    grouped = true;
  }
  if (grouped) return;

  // Two E lines: the calling side and the receiving side.
  const CtiCallRow& cur = ctiCalls_[current];
  auto other = std::find_if(ctiCalls_.begin(), ctiCalls_.end(), [&](const CtiCallRow& r) {
    auto upper = [](std::string s) {
      for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      return s;
    };
    return upper(r.LineId) != upper(cur.LineId) && r.CallId == callId && Class(r.LineId) == 'E' &&
           Class(cur.LineId) == 'E';
  });
  if (other == ctiCalls_.end()) return;
  const CtiCallRow receiving = other->Called.empty() ? cur : *other;
  const CtiCallRow calling = other->Called.empty() ? *other : cur;
  SendCtiEvent(calling.LineId, calling.LineId.size() >= 4 ? calling.LineId.substr(3) : calling.Caller,
               receiving.Called, true, false);
  SendCtiEvent(receiving.LineId, receiving.LineId.size() >= 4 ? receiving.LineId.substr(3) : receiving.Called,
               receiving.Caller, true, true);
}

void CtiThread::SendCtiEvent(const std::string& lineId, const std::string& shownNumber, const std::string& number,
                             bool numeric, bool direction) {
  const std::string pushed = PushedLineId(lineId);
  std::string stored = shownNumber;
  if (numeric)
    if (auto whole = WholeNumber(shownNumber); whole && *whole != "0") stored = *whole;
  {
    MutexLock lock(form_.CtiLock);
    auto& lines = form_.CtiLineCalls;
    for (CtiLineCall& e : lines) {
      if (e.LineId != lineId) continue;
      e.ShownNumber = stored;
      e.Number = number;
      e.Direction = direction ? 1 : 0;
    }
    if (StartsWith(lineId, "E")) {
      const std::string extension = WholeNumber(std::string_view(lineId).substr(std::min<std::size_t>(3, lineId.size())))
                                        .value_or(std::string());
      if (std::any_of(lines.begin(), lines.end(), [&](const CtiLineCall& e) {
            return e.ShownNumber == extension || e.LineId == lineId;
          }))
        return;
    }
    MakeRoom(lines, kMaxLineCalls, lineCallsCapLogged_, "line calls");
    lines.push_back({lineId, number, stored, static_cast<std::uint8_t>(direction ? 1 : 0), clock_.Now()});
  }
  BroadcastPush(form_, CallInfoPush(pushed, number, shownNumber, direction), PushAck::Read);
}

void CtiThread::Bound() {
  const std::chrono::milliseconds now = clock_.Now();
  // Ages are hours: a look a minute is enough.
  if (aged_ && now - *aged_ < std::chrono::minutes(1)) return;
  aged_ = now;
  auto stale = [&](std::chrono::milliseconds since) { return now - since > kMaxCallAge; };
  std::size_t calls = 0, groups = 0, lineCalls = 0;
  calls = std::erase_if(ctiCalls_, [&](const CtiCallRow& r) { return stale(r.Arrived); });
  groups = std::erase_if(groupCallIds_, [&](const CtiGroupCallId& g) { return stale(g.Arrived); });
  {
    MutexLock lock(form_.CtiLock);
    lineCalls = std::erase_if(form_.CtiLineCalls, [&](const CtiLineCall& e) { return stale(e.Arrived); });
  }
  if (calls + groups + lineCalls == 0) return;
  Log("cti", std::to_string(calls) + " calls, " + std::to_string(groups) + " group calls and " +
                 std::to_string(lineCalls) + " line calls dropped after " + std::to_string(kMaxCallAge.count()) +
                 " h without their end");
}

}  // namespace vl::server
