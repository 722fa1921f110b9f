#include "common/Names.h"

#include <gtest/gtest.h>

namespace vl {

TEST(ProgramName, DropsWindowsExtensionInAnyCase) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"VLHttp.exe", "VLHttp"}, {"VLCti.EXE", "VLCti"}, {"VLService", "VLService"},
      {".exe", ""},             {"exe", "exe"},         {"VLHttp.exe.bak", "VLHttp.exe.bak"},
  };
  for (const auto& c : cases) EXPECT_EQ(names::ProgramName(c.in), c.out) << c.in;
}

}  // namespace vl
