// The telephony provider that replays a script of events: lines, the calls on them at start,
// then new calls, states, information changes, closed lines and reinitialisations in order.
// It stands for a PBX's telephony driver in tests and demonstrations.
//
// The script is UTF-8 text, one statement a line, '#' begins a comment. A statement is a word
// and key=value pairs; a value with blanks is put in double quotes. Numbers are decimal or 0x
// hexadecimal. Texts reach the application in the system code page (CP1251).
//
//   line name="CO 05" [modes=0x4] [caps=fail] [open=fail]    a line device, in device order;
//                                                            no name: the device reports none
//   call line=0 handle=1 [party and state keys]              a call already on the line at start
//   new  line=0 handle=2 [party and state keys] [notice=none] a new call comes up (notice=none:
//                                                            no new-call message; its first
//                                                            state message makes it known)
//   state handle=2 state=connected [detail=0]                the call's state (names below or a number)
//   info handle=2 [party keys]                               the call's information changes
//   close line=0                                             the driver closes the line
//   reinit                                                   the driver asks for a new initialisation
//   pause ms=100                                             the replay waits
//   cue file=/tmp/go                                         the replay waits until the file
//                                                            exists (a step played on cue)
//
// Party keys: id=0x1a (call identifier), caller=5551234, callername=Smith, callerflags=0x1,
// called=201, calledname=..., calledflags=...; a number sets the address flag, a name the name
// flag, and explicit flags replace both. info=none: the call's information cannot be read.
// States: idle offering accepted dialtone dialing ringback busy specialinfo connected proceeding
// onhold conferenced onholdpendconf onholdpendtransfer disconnected unknown.
//
// Lines and calls present at start come first. A step of a line is played once the application
// has opened the line and asked for the calls on it (GetNewCalls), so a line's calls at start
// are always announced before its events; a step of a line that could not be opened or was
// closed is skipped, and after a reinitialisation steps wait for the lines to be opened again.
// Handles are the script's own; a deallocated call is gone, and later steps of it are skipped.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/platform/Mutex.h"
#include "common/platform/TelephonyLines.h"

namespace vl {

class ReplayTelephonyProvider final : public TelephonyProvider {
 public:
  // The script's text; nullptr with the line and the reason in error when it is not a script.
  static std::unique_ptr<ReplayTelephonyProvider> Parse(std::string_view script, std::string& error);
  // The script file.
  static std::unique_ptr<ReplayTelephonyProvider> Load(const std::string& path, std::string& error);

  ~ReplayTelephonyProvider() override;

  std::error_code Initialize(Deliver deliver, std::size_t& lineCount) override;
  void Shutdown() override;
  std::optional<LineCaps> GetDevCaps(std::size_t line) override;
  std::error_code Open(std::size_t line, std::uint32_t privilege, std::uint32_t mediaModes) override;
  std::error_code SetStatusMessages(std::size_t line, std::uint32_t lineStates, std::uint32_t addressStates) override;
  std::vector<ListedCall> GetNewCalls(std::size_t line) override;
  std::optional<CallInfo> GetCallInfo(CallHandle call) override;
  std::optional<std::uint32_t> GetCallStatus(CallHandle call) override;
  void DeallocateCall(CallHandle call) override;

  // Every step has been played (or skipped).
  bool Finished();
  // Waits until Finished(); false when the time passed first.
  bool WaitFinished(std::chrono::milliseconds timeout);

  struct Call {
    CallHandle handle = 0;
    std::size_t line = 0;
    std::optional<CallInfo> info;
    std::uint32_t state = call_state::kOffering;
  };
  struct Step {
    enum class Kind { New, State, Info, Close, Reinit, Pause, Cue };
    Kind kind = Kind::New;
    std::size_t line = 0;
    CallHandle handle = 0;
    // New: the whole call. Info: the changes (set fields only).
    Call call;
    std::optional<std::uint32_t> callId, callerFlags, calledFlags;
    std::optional<std::string> caller, callerName, called, calledName;
    bool noInfo = false;
    bool noNotice = false;  // New: the call comes up without a new-call message
    std::uint32_t state = 0, detail = 0;
    std::chrono::milliseconds pause{0};
    std::string cueFile;
    int scriptLine = 0;
  };
  struct Line {
    LineCaps caps;
    bool capsFail = false;
    bool openFail = false;
    // Per connection: opened, its calls asked for (its steps may play), closed by a step.
    bool opened = false;
    bool listed = false;
    bool closed = false;
  };

 private:
  ReplayTelephonyProvider() = default;
  void Play();
  bool LineDead(const Line& line) const;
  bool Deliverable(std::size_t line) REQUIRES(mutex_);
  void Apply(const Step& step, std::optional<LineMessage>& message) REQUIRES(mutex_);

  std::vector<Step> steps_;
  Mutex mutex_;
  ConditionVariable changed_;
  std::vector<Line> lines_ GUARDED_BY(mutex_);
  std::vector<Call> calls_ GUARDED_BY(mutex_);  // in the order they came
  Deliver deliver_ GUARDED_BY(mutex_);
  bool initialized_ GUARDED_BY(mutex_) = false;
  bool reinitPending_ GUARDED_BY(mutex_) = false;
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::size_t played_ GUARDED_BY(mutex_) = 0;
  std::thread player_;
};

}  // namespace vl
