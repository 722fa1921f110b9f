// The monitor's call table at its limit, driven through its handlers as the telephony layer
// calls them.
#include "cti/CallMonitor.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace vl::cti {
namespace {

TEST(CallMonitor, ATableOf256CallsTakesNoMoreUntilOneEnds) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "own");
  std::filesystem::create_directories(dir / "service");
  CtiEventFiles files(dir / "own", dir / "service");
  std::vector<std::string> log;
  CallMonitor monitor(files, dir / "regline.txt", [&](std::string_view m) { log.emplace_back(m); });
  for (CallHandle handle = 1; handle <= 300; ++handle) monitor.OnNewCall({handle, 0, CallInfo{handle, {}, {}}});
  std::vector<CallEntry> calls = monitor.Calls();
  ASSERT_EQ(calls.size(), CallMonitor::kMaxCalls);
  EXPECT_EQ(calls.back().Call, 256u);
  EXPECT_EQ(log, (std::vector<std::string>{"more than 256 calls at once: further calls are not reported"}));

  monitor.OnCallStateChange({1, 0, std::nullopt}, call_state::kIdle, 0);
  monitor.OnCallStateChange({300, 0, std::nullopt}, call_state::kIdle, 0);  // never entered: nothing
  monitor.OnNewCall({301, 0, CallInfo{301, {}, {}}});
  calls = monitor.Calls();
  ASSERT_EQ(calls.size(), CallMonitor::kMaxCalls);
  EXPECT_EQ(calls.front().Call, 2u);
  EXPECT_EQ(calls.back().Call, 301u);
  EXPECT_EQ(calls.back().CallId, "0x12d");
  // The newest calldata (the 257th written) and the one deletedata.
  EXPECT_TRUE(std::filesystem::exists(dir / "own/deletedata0"));
  EXPECT_FALSE(std::filesystem::exists(dir / "own/deletedata1"));
  EXPECT_EQ(log.size(), 1u);
}

}  // namespace
}  // namespace vl::cti
