// The telephony layer under the call-event monitor: the PC's telephone lines, the calls on them
// (call handles with their call information) and the line events new call, call state and
// call-information change, with the telephony API's state and party numbers.
//
// Two halves. A TelephonyProvider is the driver: it knows the lines and calls and delivers line
// messages from a thread of its own, and only for lines the application has opened. Which one
// runs is a setting (MakeTelephonyProvider); the one provided replays a script of events
// (ReplayTelephonyProvider.h). TelephonyLines is the connection above it and keeps the call
// objects, with this behaviour the monitor relies on:
//   - a new-call message, or the first state message of a call without a call object, makes the
//     object (its information read at once) and calls OnNewCall before any OnCallStateChange;
//   - GetNewCalls announces every call already on a line through OnNewCall before listing it;
//   - the information of a call is read again on every information message, before
//     OnCallInfoChange; an information message of a call without an object is dropped;
//   - a line the provider closes, and a reinitialisation, drop the call objects concerned and say
//     so (OnLineClose, OnReinit); after a reinitialisation the connection initialises again and
//     calls OnReinitialized, from which the application opens its lines again.
// Messages are handled one at a time on the connection's event thread; GetNewCalls is handled
// between two of them, never during one. The provider's deliver returns once its message has
// been handled (or dropped), so what the handlers read of a call is what the message was about. Handlers may call Deallocate, nothing else of the
// connection. Texts (names, numbers) are the system code page (CP1251), as the driver gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "common/platform/Mutex.h"

namespace vl {

using CallHandle = std::uint32_t;

// LINECALLSTATE_ numbers.
namespace call_state {
inline constexpr std::uint32_t kIdle = 0x1;
inline constexpr std::uint32_t kOffering = 0x2;
inline constexpr std::uint32_t kAccepted = 0x4;
inline constexpr std::uint32_t kDialTone = 0x8;
inline constexpr std::uint32_t kDialing = 0x10;
inline constexpr std::uint32_t kRingback = 0x20;
inline constexpr std::uint32_t kBusy = 0x40;
inline constexpr std::uint32_t kSpecialInfo = 0x80;
inline constexpr std::uint32_t kConnected = 0x100;
inline constexpr std::uint32_t kProceeding = 0x200;
inline constexpr std::uint32_t kOnHold = 0x400;
inline constexpr std::uint32_t kConferenced = 0x800;
inline constexpr std::uint32_t kOnHoldPendingConference = 0x1000;
inline constexpr std::uint32_t kOnHoldPendingTransfer = 0x2000;
inline constexpr std::uint32_t kDisconnected = 0x4000;
inline constexpr std::uint32_t kUnknown = 0x8000;
}  // namespace call_state

// LINECALLPARTYID_ flags of a caller or called party.
namespace party_id {
inline constexpr std::uint32_t kBlocked = 0x1;
inline constexpr std::uint32_t kOutOfArea = 0x2;
inline constexpr std::uint32_t kName = 0x4;
inline constexpr std::uint32_t kAddress = 0x8;
inline constexpr std::uint32_t kPartial = 0x10;
inline constexpr std::uint32_t kUnknown = 0x20;
inline constexpr std::uint32_t kUnavailable = 0x40;
}  // namespace party_id

// Line open privilege and line-state status messages.
inline constexpr std::uint32_t kLinePrivilegeMonitor = 0x2;
inline constexpr std::uint32_t kLineDevStateConnected = 0x4;
inline constexpr std::uint32_t kLineDevStateDisconnected = 0x8;
inline constexpr std::uint32_t kLineDevStateReinit = 0x40000;

struct CallParty {
  std::uint32_t flags = 0;  // party_id
  std::string number;       // meaningful with party_id::kAddress
  std::string name;         // meaningful with party_id::kName
  bool operator==(const CallParty&) const = default;
};

struct CallInfo {
  std::uint32_t callId = 0;  // the driver's call identifier
  CallParty caller;
  CallParty called;
  bool operator==(const CallInfo&) const = default;
};

struct LineCaps {
  std::string name;  // empty when the device reports none
  std::uint32_t mediaModes = 0;
};

// A line's name as the monitor reports it: the device's, "Line unnamed" when it has none,
// "Line unavailable" when its capabilities cannot be read.
std::string TelephonyLineName(const std::optional<LineCaps>& caps);

// A line message of the provider.
struct LineMessage {
  enum class Kind { NewCall, CallState, CallInfo, LineDevState, LineClose };
  Kind kind = Kind::NewCall;
  std::size_t line = 0;
  CallHandle call = 0;
  std::uint32_t param1 = 0;  // CallState: the state; CallInfo: info-state flags; LineDevState: the state
  std::uint32_t param2 = 0;  // CallState: the state detail
};

class TelephonyProvider {
 public:
  using Deliver = std::function<void(const LineMessage&)>;

  virtual ~TelephonyProvider() = default;

  // Connects; from now on messages of opened lines go to deliver, from the provider's thread.
  // lineCount: the line devices, in device order.
  virtual std::error_code Initialize(Deliver deliver, std::size_t& lineCount) = 0;
  // Disconnects: every line is closed, no message is delivered afterwards.
  virtual void Shutdown() = 0;

  virtual std::optional<LineCaps> GetDevCaps(std::size_t line) = 0;
  virtual std::error_code Open(std::size_t line, std::uint32_t privilege, std::uint32_t mediaModes) = 0;
  virtual std::error_code SetStatusMessages(std::size_t line, std::uint32_t lineStates,
                                            std::uint32_t addressStates) = 0;
  // The calls on the line with their information, read together (none when it cannot be read).
  struct ListedCall {
    CallHandle handle = 0;
    std::optional<CallInfo> info;
  };
  virtual std::vector<ListedCall> GetNewCalls(std::size_t line) = 0;
  virtual std::optional<CallInfo> GetCallInfo(CallHandle call) = 0;
  virtual std::optional<std::uint32_t> GetCallStatus(CallHandle call) = 0;
  virtual void DeallocateCall(CallHandle call) = 0;
};

// A provider by the name the settings give; nullptr, with the reason in error, for an unknown
// name or a script that cannot be read. "replay": the script of events at scriptPath.
inline constexpr std::string_view kReplayProviderName = "replay";
std::unique_ptr<TelephonyProvider> MakeTelephonyProvider(std::string_view name, const std::string& scriptPath,
                                                         std::string& error);

// A call as the handlers see it: its handle, line and the information last read (none when it
// could not be read).
struct TelephonyCall {
  CallHandle handle = 0;
  std::size_t line = 0;
  std::optional<CallInfo> info;
};

// What the application does with the events (the overrides of its line objects).
class TelephonyEvents {
 public:
  virtual ~TelephonyEvents() = default;
  virtual void OnNewCall(const TelephonyCall& call) = 0;
  virtual void OnCallStateChange(const TelephonyCall& call, std::uint32_t state, std::uint32_t detail) = 0;
  virtual void OnCallInfoChange(const TelephonyCall& call, std::uint32_t infoState) = 0;
  virtual void OnLineDevStateChange(std::size_t /*line*/, std::uint32_t /*state*/) {}
  // The provider closed the line: its calls are gone without an idle state.
  virtual void OnLineClose(std::size_t line) = 0;
  // The provider asks for a new initialisation: every call is gone.
  virtual void OnReinit() = 0;
  // The connection is initialised again (ok: it succeeded); lines are to be opened anew.
  virtual void OnReinitialized(bool ok) = 0;
};

class TelephonyLines {
 public:
  TelephonyLines(std::unique_ptr<TelephonyProvider> provider, TelephonyEvents& events);
  ~TelephonyLines();  // Shutdown()
  TelephonyLines(const TelephonyLines&) = delete;
  TelephonyLines& operator=(const TelephonyLines&) = delete;

  // Connects and starts the event thread. A failure leaves zero lines.
  std::error_code Initialize();
  // Disconnects; the event thread ends after the message in hand.
  void Shutdown();

  std::size_t LineCount();
  std::optional<LineCaps> GetDevCaps(std::size_t line);
  std::error_code Open(std::size_t line, std::uint32_t privilege, std::uint32_t mediaModes);
  std::error_code SetStatusMessages(std::size_t line, std::uint32_t lineStates, std::uint32_t addressStates);
  // The calls already on the line, each announced through OnNewCall first.
  std::vector<TelephonyCall> GetNewCalls(std::size_t line);
  std::optional<std::uint32_t> GetCallState(CallHandle call);
  // The call object is gone afterwards; a later message of the handle starts a new one.
  void Deallocate(CallHandle call);

 private:
  void Post(const LineMessage& message);
  void EventLoop();
  void Dispatch(const LineMessage& message);
  void Reinitialize();
  TelephonyCall MakeCall(CallHandle handle, std::size_t line);
  TelephonyCall KeepCall(TelephonyCall call);

  std::unique_ptr<TelephonyProvider> provider_;
  TelephonyEvents& events_;

  // Held while a message is handled and while GetNewCalls announces: one at a time.
  Mutex dispatchMutex_;

  Mutex mutex_;  // a leaf: never held while a handler runs
  ConditionVariable wake_;
  struct Queued {
    std::uint64_t seq = 0;
    LineMessage message;
  };
  std::deque<Queued> queue_ GUARDED_BY(mutex_);
  std::uint64_t posted_ GUARDED_BY(mutex_) = 0;
  std::uint64_t inHand_ GUARDED_BY(mutex_) = 0;  // the message being handled, 0 for none
  ConditionVariable handled_;
  bool stopping_ GUARDED_BY(mutex_) = false;
  bool initialized_ GUARDED_BY(mutex_) = false;
  std::size_t lineCount_ GUARDED_BY(mutex_) = 0;
  std::map<CallHandle, TelephonyCall> calls_ GUARDED_BY(mutex_);
  std::thread eventThread_;
};

}  // namespace vl
