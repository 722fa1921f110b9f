// The monitor's logic (its dialog CMonitorDlg and line class CMyLine): the call table of the
// calls seen on the lines, kept from the telephony events, with a call-event file for each
// change worth reporting.
//
//   calldata    a call is entered (announced as new, found at start, or first seen in a state)
//   statedata   a known call reaches dial tone, ringback or connected
//   deletedata  a known call goes idle (the call is deallocated), or its line closes or the
//               telephony layer reinitialises while it is on (it will never go idle for us)
//   changedata, changeoutdata, changeindata   its call id, called party or caller changed
//
// The table holds at most kMaxCalls calls; a further call is dropped (no entry, no file) and
// logged. One lock guards the table and the file writes: the start thread (OpenAllLines) and
// the telephony layer's event thread meet here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/Mutex.h"
#include "common/platform/TelephonyLines.h"
#include "cti/CtiEventFiles.h"

namespace vl::cti {

struct CallEntry {
  CallHandle Call = 0;
  std::size_t LineIndex = 0;
  std::string Line;
  std::string CallId;
  std::string Caller;
  std::string Called;
};

// The caller or called text of a new call: "BLOCKED (PRIVATE)", "OUT OF AREA", or the number and
// the name joined by a blank.
std::string FormatPartyId(const CallParty& party);
// The party's number when its flags carry one, else empty.
std::string PartyNumber(const CallParty& party);
// "0x%lx" of a call identifier.
std::string CallIdText(std::uint32_t callId);

class CallMonitor final : public TelephonyEvents {
 public:
  static constexpr std::size_t kMaxCalls = 256;
  // Line-state messages asked for: connected and disconnected.
  static constexpr std::uint32_t kLineStates = kLineDevStateConnected | kLineDevStateDisconnected;

  // log: one message for the monitor's log (UTF-8). regLineFile: deleted as the lines are opened.
  CallMonitor(CtiEventFiles& files, std::filesystem::path regLineFile, std::function<void(std::string_view)> log);

  // The connection whose events come here (for opening lines and deallocating calls).
  void SetLines(TelephonyLines* lines) { lines_ = lines; }

  // Opens every line that can be opened and enters the calls already on it (no statedata).
  void OpenAllLines();

  void OnNewCall(const TelephonyCall& call) override;
  void OnCallStateChange(const TelephonyCall& call, std::uint32_t state, std::uint32_t detail) override;
  void OnCallInfoChange(const TelephonyCall& call, std::uint32_t infoState) override;
  void OnLineClose(std::size_t line) override;
  void OnReinit() override;
  void OnReinitialized(bool ok) override;

  // A copy of the table, oldest first (tests).
  std::vector<CallEntry> Calls();

 private:
  void WriteNewCallRecord(const TelephonyCall& call) REQUIRES(mutex_);
  void WriteStateRecord(CallHandle call, std::uint32_t state) REQUIRES(mutex_);
  void WriteInfoChangeRecords(const TelephonyCall& call) REQUIRES(mutex_);
  // Every call of the line (all lines when line is npos) goes with a deletedata file.
  void PurgeCalls(std::size_t line) REQUIRES(mutex_);
  void Write(CtiEventKind kind, const CtiEventFields& fields) REQUIRES(mutex_);

  CtiEventFiles& files_;
  const std::filesystem::path regLineFile_;
  std::function<void(std::string_view)> log_;
  TelephonyLines* lines_ = nullptr;

  Mutex mutex_;
  std::vector<CallEntry> calls_ GUARDED_BY(mutex_);  // in use from 0 to CallCount - 1
  std::vector<std::string> lineNames_ GUARDED_BY(mutex_);
  bool tableFullLogged_ GUARDED_BY(mutex_) = false;
};

}  // namespace vl::cti
