// The telephony connection over the replay provider: what the application's handlers see, in
// order, for the kit behaviour the monitor relies on.
#include "common/platform/TelephonyLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/platform/ReplayTelephonyProvider.h"

namespace vl {
namespace {

using namespace std::chrono_literals;

std::string Info(const std::optional<CallInfo>& info) {
  if (!info) return "-";
  char text[160];
  std::snprintf(text, sizeof text, "%x %x:%s:%s %x:%s:%s", info->callId, info->caller.flags, info->caller.number.c_str(),
                info->caller.name.c_str(), info->called.flags, info->called.number.c_str(), info->called.name.c_str());
  return text;
}

// Writes down every event; opens every line as the monitor does and lists its calls.
class Recorder final : public TelephonyEvents {
 public:
  void OnNewCall(const TelephonyCall& c) override { Add("new " + std::to_string(c.handle) + " " + Info(c.info)); }
  void OnCallStateChange(const TelephonyCall& c, std::uint32_t state, std::uint32_t) override {
    char text[32];
    std::snprintf(text, sizeof text, "state %u 0x%x", c.handle, state);
    Add(text);
    if (state == call_state::kIdle) lines->Deallocate(c.handle);
  }
  void OnCallInfoChange(const TelephonyCall& c, std::uint32_t) override {
    Add("info " + std::to_string(c.handle) + " " + Info(c.info));
  }
  void OnLineClose(std::size_t line) override { Add("close " + std::to_string(line)); }
  void OnReinit() override { Add("reinit"); }
  void OnReinitialized(bool ok) override {
    Add(ok ? "initialised" : "not initialised");
    OpenAll();
  }

  void OpenAll() {
    for (std::size_t i = 0; i < lines->LineCount(); ++i) {
      auto caps = lines->GetDevCaps(i);
      Add("line " + std::to_string(i) + " " + TelephonyLineName(caps));
      if (!caps || lines->Open(i, kLinePrivilegeMonitor, caps->mediaModes)) continue;
      for (const TelephonyCall& c : lines->GetNewCalls(i)) Add("listed " + std::to_string(c.handle));
    }
  }

  std::vector<std::string> Seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  TelephonyLines* lines = nullptr;

 private:
  void Add(std::string what) {
    std::lock_guard lock(mutex_);
    seen_.push_back(std::move(what));
  }
  std::mutex mutex_;
  std::vector<std::string> seen_;
};

// Runs the script to its end and returns what the handlers saw.
std::vector<std::string> Replay(const std::string& script) {
  std::string error;
  auto provider = ReplayTelephonyProvider::Parse(script, error);
  EXPECT_TRUE(provider) << error;
  if (!provider) return {};
  ReplayTelephonyProvider* replay = provider.get();
  Recorder recorder;
  TelephonyLines lines(std::move(provider), recorder);
  recorder.lines = &lines;
  EXPECT_FALSE(lines.Initialize());
  recorder.OpenAll();
  EXPECT_TRUE(replay->WaitFinished(60s));
  // The last message may still be in hand: a shutdown lets it finish.
  lines.Shutdown();
  return recorder.Seen();
}

TEST(TelephonyLines, CallsAtStartAreAnnouncedBeforeTheLineIsListedAndItsEventsPlay) {
  EXPECT_EQ(Replay(R"(line name="CO 05" modes=0x6
line caps=fail
line
call line=0 handle=1 id=0x1a caller=5551234 callername=Smith called=201
call line=2 handle=2 info=none state=connected
state handle=2 state=idle
)"),
            (std::vector<std::string>{"line 0 CO 05", "new 1 1a c:5551234:Smith 8:201:", "listed 1",
                                      "line 1 Line unavailable", "line 2 Line unnamed", "new 2 -", "listed 2",
                                      "state 2 0x1"}));
}

TEST(TelephonyLines, AFirstStateAnnouncesTheCallAndInformationIsReadAgainOnEveryChange) {
  EXPECT_EQ(Replay(R"(line name="EXT201"
new line=0 handle=1 id=0x2b caller=201 notice=none
state handle=1 state=dialtone
info handle=1 called=5550000 calledname="Иванов"
info handle=1 info=none
new line=0 handle=1 id=0x2b caller=201
state handle=1 state=idle
state handle=1 state=connected
info handle=1 caller=1
)"),
            (std::vector<std::string>{"line 0 EXT201", "new 1 2b 8:201: 0::", "state 1 0x8",
                                      "info 1 2b 8:201: c:5550000:\xC8\xE2\xE0\xED\xEE\xE2", "info 1 -", "new 1 -",
                                      "state 1 0x1"}));
}

TEST(TelephonyLines, ALineClosedOrAReinitialisationDropsTheCallsAndTheLinesOpenAgain) {
  // Events play once their line is listed: the lines that are listed last carry them.
  EXPECT_EQ(Replay(R"(line name="CO 02" open=fail
line name="CO 01"
call line=1 handle=1 id=1
close line=1
new line=1 handle=2
new line=0 handle=3
reinit
new line=1 handle=4 id=4
)"),
            (std::vector<std::string>{"line 0 CO 02", "line 1 CO 01", "new 1 1 0:: 0::", "listed 1", "close 1",
                                      "reinit", "initialised", "line 0 CO 02", "line 1 CO 01", "new 4 4 0:: 0::"}));
}

TEST(TelephonyLines, ScriptsThatAreWrongAreRefusedWithTheirLine) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"line name=\"CO\nline\n", "line 1: a quote is not closed"},
      {"line name=a name=b\n", "line 1: \"name\" is given twice"},
      {"line\nnew line=1 handle=1\n", "line 2: \"line\" is not a number up to 0"},
      {"line\nnew line=0\n", "line 2: a handle is needed"},
      {"line\ninfo handle=3\n", "line 2: handle 3 is not a call"},
      {"line\nnew line=0 handle=1\nline\n", "line 3: lines and calls at start come before the events"},
      {"line\ncall line=0 handle=1\ncall line=0 handle=1\n", "line 3: handle 1 is already a call at start"},
      {"line\nnew line=0 handle=1 colour=red\n", "line 2: \"colour\" does not belong to \"new\""},
      {"line\nnew line=0 handle=1 state=talking\n", "line 2: \"state\" is not a number up to 4294967295"},
      {"line caps=maybe\n", "line 1: \"caps\" can only be fail"},
      {"ring line=0\n", "line 1: unknown statement \"ring\""},
      {"pause\n", "line 1: a time in ms is needed"},
      {"cue\n", "line 1: a file is needed"},
      {"line id=0x\n", "line 1: \"id\" does not belong to \"line\""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ReplayTelephonyProvider::Parse(c.script, error)) << c.script;
    EXPECT_EQ(error, c.error) << c.script;
  }
  std::string error;
  EXPECT_TRUE(ReplayTelephonyProvider::Parse("# nothing but a comment\n\n  line   name=x # and a note\n", error)) << error;
}

TEST(TelephonyLines, ProvidersByName) {
  std::string error;
  EXPECT_FALSE(MakeTelephonyProvider("", "", error));
  EXPECT_EQ(error, "no telephony provider is set");
  EXPECT_FALSE(MakeTelephonyProvider("tapi", "", error));
  EXPECT_EQ(error, "unknown telephony provider \"tapi\"");
  EXPECT_FALSE(MakeTelephonyProvider("replay", "/nonexistent/script", error));
  EXPECT_NE(error.find("cannot read the telephony script /nonexistent/script"), std::string::npos) << error;
}

}  // namespace
}  // namespace vl
