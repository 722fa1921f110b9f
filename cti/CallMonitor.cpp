#include "cti/CallMonitor.h"

#include <algorithm>
#include <cstdio>

#include "common/BlankPaddedText.h"
#include "common/platform/Cp1251.h"

namespace vl::cti {
namespace {

std::string StateWord(std::uint32_t state) {
  switch (state) {
    case call_state::kDialTone: return "dial";
    case call_state::kRingback: return "ringback";
    case call_state::kConnected: return "connected";
    default: return {};
  }
}

}  // namespace

std::string FormatPartyId(const CallParty& party) {
  if (party.flags & party_id::kBlocked) return "BLOCKED (PRIVATE)";
  if (party.flags & party_id::kOutOfArea) return "OUT OF AREA";
  const std::string name = (party.flags & party_id::kName) ? party.name : std::string();
  return PartyNumber(party) + " " + name;
}

std::string PartyNumber(const CallParty& party) {
  return (party.flags & party_id::kAddress) ? party.number : std::string();
}

std::string CallIdText(std::uint32_t callId) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(callId));
  return text;
}

CallMonitor::CallMonitor(CtiEventFiles& files, std::filesystem::path regLineFile,
                         std::function<void(std::string_view)> log)
    : files_(files), regLineFile_(std::move(regLineFile)), log_(std::move(log)) {
  MutexLock lock(mutex_);
  calls_.reserve(kMaxCalls);
}

void CallMonitor::OpenAllLines() {
  std::error_code ignored;
  std::filesystem::remove(regLineFile_, ignored);
  if (!lines_) return;
  const std::size_t count = lines_->LineCount();
  {
    MutexLock lock(mutex_);
    lineNames_.assign(count, std::string());
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<LineCaps> caps = lines_->GetDevCaps(i);
    if (!caps) continue;
    const std::string name = TelephonyLineName(caps);
    {
      // Named before it opens: its first events may come at once.
      MutexLock lock(mutex_);
      lineNames_[i] = name;
    }
    if (lines_->Open(i, kLinePrivilegeMonitor, caps->mediaModes)) continue;
    if (log_) log_("Линия: " + Cp1251ToUtf8(name));
    lines_->SetStatusMessages(i, kLineStates, 0);
    for (const TelephonyCall& call : lines_->GetNewCalls(i)) lines_->GetCallState(call.handle);
  }
}

void CallMonitor::OnNewCall(const TelephonyCall& call) {
  MutexLock lock(mutex_);
  WriteNewCallRecord(call);
}

void CallMonitor::OnCallStateChange(const TelephonyCall& call, std::uint32_t state, std::uint32_t) {
  MutexLock lock(mutex_);
  WriteStateRecord(call.handle, state);
}

void CallMonitor::OnCallInfoChange(const TelephonyCall& call, std::uint32_t) {
  MutexLock lock(mutex_);
  WriteInfoChangeRecords(call);
}

void CallMonitor::OnLineClose(std::size_t line) {
  MutexLock lock(mutex_);
  PurgeCalls(line);
}

void CallMonitor::OnReinit() {
  MutexLock lock(mutex_);
  PurgeCalls(static_cast<std::size_t>(-1));
}

void CallMonitor::OnReinitialized(bool ok) {
  if (!ok) {
    if (log_) log_("the telephony layer could not be initialised again: no line is monitored");
    return;
  }
  OpenAllLines();
}

std::vector<CallEntry> CallMonitor::Calls() {
  MutexLock lock(mutex_);
  return calls_;
}

void CallMonitor::Write(CtiEventKind kind, const CtiEventFields& fields) {
  if (auto ec = files_.WriteEventFiles(kind, fields); ec && log_)
    log_(std::string(CtiEventKindName(kind)) + " of line " + Cp1251ToUtf8(fields[0]) + " lost: " + ec.message());
}

void CallMonitor::WriteNewCallRecord(const TelephonyCall& call) {
  if (std::any_of(calls_.begin(), calls_.end(), [&](const CallEntry& e) { return e.Call == call.handle; })) return;
  if (calls_.size() >= kMaxCalls) {
    if (log_ && !std::exchange(tableFullLogged_, true))
      log_("more than " + std::to_string(kMaxCalls) + " calls at once: further calls are not reported");
    return;
  }
  tableFullLogged_ = false;
  CallEntry e;
  e.Call = call.handle;
  e.LineIndex = call.line;
  e.Line = call.line < lineNames_.size() && !lineNames_[call.line].empty() ? lineNames_[call.line]
                                                                           : TelephonyLineName(std::nullopt);
  if (call.info) {
    e.CallId = CallIdText(call.info->callId);
    e.Caller = FormatPartyId(call.info->caller);
    e.Called = FormatPartyId(call.info->called);
  } else {
    e.CallId.assign(1, '0');
  }
  calls_.push_back(e);
  Write(CtiEventKind::CallData, {e.Line, e.CallId, e.Caller, e.Called});
}

void CallMonitor::WriteStateRecord(CallHandle handle, std::uint32_t state) {
  auto it = std::find_if(calls_.begin(), calls_.end(), [&](const CallEntry& e) { return e.Call == handle; });
  if (it == calls_.end()) return;
  if (state == call_state::kIdle) {
    if (lines_) lines_->Deallocate(handle);
    const CallEntry e = *it;
    calls_.erase(it);
    Write(CtiEventKind::DeleteData, {e.Line, e.CallId, e.Caller, e.Called});
    return;
  }
  const std::string word = StateWord(state);
  if (!word.empty()) Write(CtiEventKind::StateData, {it->Line, word, it->Caller, it->Called});
}

void CallMonitor::WriteInfoChangeRecords(const TelephonyCall& call) {
  auto it = std::find_if(calls_.begin(), calls_.end(), [&](const CallEntry& e) { return e.Call == call.handle; });
  if (it == calls_.end() || !call.info) return;
  CallEntry& e = *it;
  const std::string oldId = TrimBlanks(e.CallId);
  const std::string newId = CallIdText(call.info->callId);
  if (oldId != newId) {
    Write(CtiEventKind::ChangeData, {e.Line, oldId, newId, e.Called});
    e.CallId = newId;
  }
  const std::string oldCalled = TrimBlanks(e.Called);
  const std::string newCalled = TrimBlanks(PartyNumber(call.info->called));
  if (oldCalled != newCalled) {
    Write(CtiEventKind::ChangeOutData, {e.Line, oldCalled, newCalled, e.Caller});
    e.Called = newCalled;
  }
  const std::string oldCaller = TrimBlanks(e.Caller);
  const std::string newCaller = TrimBlanks(PartyNumber(call.info->caller));
  if (oldCaller != newCaller) {
    Write(CtiEventKind::ChangeInData, {e.Line, oldCaller, newCaller, e.Called});
    e.Caller = newCaller;
  }
}

void CallMonitor::PurgeCalls(std::size_t line) {
  const bool all = line == static_cast<std::size_t>(-1);
  std::vector<CallEntry> gone;
  std::erase_if(calls_, [&](const CallEntry& e) {
    if (!all && e.LineIndex != line) return false;
    gone.push_back(e);
    return true;
  });
  for (const CallEntry& e : gone) Write(CtiEventKind::DeleteData, {e.Line, e.CallId, e.Caller, e.Called});
}

}  // namespace vl::cti
