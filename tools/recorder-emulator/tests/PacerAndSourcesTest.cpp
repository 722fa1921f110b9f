#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "tools/recorder-emulator/EmulatorOptions.h"
#include "tools/recorder-emulator/FileSource.h"
#include "tools/recorder-emulator/Pacer.h"
#include "tools/recorder-emulator/PatternSource.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vl::emu {
namespace {

TEST(Pacer, AllowsTheRateAndForgetsTimeTheHostLost) {
  Pacer pacer(8000);  // 8 bytes per millisecond
  Pacer::Clock::time_point t0{};
  pacer.Restart(t0);
  EXPECT_EQ(pacer.Due(t0), 0u);
  EXPECT_EQ(pacer.Due(t0 + 1ms), 8u);
  pacer.Sent(8);
  EXPECT_EQ(pacer.Due(t0 + 1ms), 0u);
  EXPECT_EQ(pacer.Due(t0 + 1500us), 4u);
  EXPECT_EQ(pacer.Due(t0 + 10ms), 72u);
  pacer.Sent(70);
  EXPECT_EQ(pacer.Due(t0 + 10ms), 2u) << "what was due and not sent stays due";

  // Five seconds without a reader: at most a second's worth goes out at once.
  std::size_t due = pacer.Due(t0 + 5s);
  EXPECT_EQ(due, 8000u);
  pacer.Sent(due);
  EXPECT_LE(pacer.Due(t0 + 5s), 1u);
  std::size_t next = pacer.Due(t0 + 5s + 10ms);
  EXPECT_GE(next, 79u);
  EXPECT_LE(next, 81u);
}

TEST(Pacer, HighRatesOverLongTimesDoNotOverflow) {
  Pacer pacer(1'000'000'000, 24h);
  Pacer::Clock::time_point t0{};
  pacer.Restart(t0);
  EXPECT_EQ(pacer.Due(t0 + 3600s), 3'600'000'000'000u);
}

std::vector<std::uint8_t> Drain(StreamSource& source, std::size_t step, std::size_t limit = 1 << 20) {
  std::vector<std::uint8_t> all;
  while (all.size() < limit && source.Produce(step, all)) {
  }
  return all;
}

TEST(PatternSource, RepeatsThePatternAcrossStepsAndStopsAtTheTotal) {
  PatternSource source({1, 2, 3}, 10);
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(source.Produce(4, out));
  EXPECT_TRUE(source.Produce(4, out));
  EXPECT_FALSE(source.Produce(4, out));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3, 1, 2, 3, 1, 2, 3, 1}));

  PatternSource empty({}, 10);
  std::vector<std::uint8_t> none;
  EXPECT_FALSE(empty.Produce(4, none));
  EXPECT_TRUE(none.empty());

  PatternSource endless({7});
  EXPECT_EQ(Drain(endless, 1000, 5000).size(), 5000u);
}

class FileSourceTest : public ::testing::Test {
 protected:
  fs::path Write(const std::string& name, const std::string& bytes) {
    fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vl-src-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(tmpl.data()));
    folder_ = tmpl;
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(FileSourceTest, StreamsTheFileOnceOrOverAndOver) {
  std::string error;
  auto once = FileSource::Open(Write("a", "abcdefg"), false, error);
  ASSERT_TRUE(once);
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(once->Produce(3, out));
  EXPECT_TRUE(once->Produce(3, out));
  EXPECT_FALSE(once->Produce(3, out)) << "the last byte ends the stream";
  EXPECT_EQ(std::string(out.begin(), out.end()), "abcdefg");

  auto exact = FileSource::Open(Write("b", "abcdef"), false, error);
  out.clear();
  EXPECT_TRUE(exact->Produce(3, out));
  EXPECT_FALSE(exact->Produce(3, out)) << "an end on a step boundary is told with the last bytes";

  auto looped = FileSource::Open(Write("c", "xyz"), true, error);
  out.clear();
  EXPECT_TRUE(looped->Produce(8, out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "xyzxyzxy");

  for (bool loop : {false, true}) {
    auto empty = FileSource::Open(Write("d", ""), loop, error);
    out.clear();
    EXPECT_FALSE(empty->Produce(8, out)) << loop;
    EXPECT_TRUE(out.empty());
  }
}

TEST_F(FileSourceTest, UnreadableFilesAreRefused) {
  for (fs::path path : {folder_ / "absent", folder_}) {
    std::string error;
    EXPECT_EQ(FileSource::Open(path, false, error), nullptr) << path;
    EXPECT_FALSE(error.empty());
  }
}

TEST(EmulatorOptions, ParsesTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    const char* env;
    bool ok;
  } cases[] = {
      {{"--bus", "/b", "--serial", "KORVID_T0000001", "--file", "f"}, nullptr, true},
      {{"--serial", "S", "--file", "f", "--rate", "46080", "--loop", "--unplug-at-end"}, "/env", true},
      {{"--serial", "S", "--scenario", "s"}, "/env", true},
      {{"--serial", "S", "--file", "f"}, nullptr, false},                  // no bus
      {{"--bus", "/b", "--file", "f"}, nullptr, false},                    // no serial
      {{"--bus", "/b", "--serial", "S"}, nullptr, false},                  // no stream
      {{"--bus", "/b", "--serial", "S", "--file", "f", "--scenario", "s"}, nullptr, false},
      {{"--bus", "/b", "--serial", "S", "--scenario", "s", "--loop"}, nullptr, false},
      {{"--bus", "/b", "--serial", "S", "--file", "f", "--rate", "fast"}, nullptr, false},
      {{"--bus", "/b", "--serial", "S", "--file", "f", "--rate", "-5"}, nullptr, false},
      {{"--bus", "/b", "--serial", "S", "--file"}, nullptr, false},
      {{"--bus", "/b", "--serial", "S", "--file", "f", "--what"}, nullptr, false},
  };
  for (const auto& c : cases) {
    std::string error;
    auto options = ParseEmulatorOptions(c.args, c.env, error);
    EXPECT_EQ(options.has_value(), c.ok) << ::testing::PrintToString(c.args) << " " << error;
    EXPECT_EQ(error.empty(), c.ok);
  }
  std::string error;
  auto options = ParseEmulatorOptions({"--serial", "S", "--file", "f", "--rate", "46080", "--unplug-at-end"}, "/env", error);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->bus, "/env");
  EXPECT_EQ(options->serial, "S");
  EXPECT_EQ(options->file, "f");
  EXPECT_EQ(options->rate, 46080u);
  EXPECT_TRUE(options->unplugAtEnd);
  EXPECT_FALSE(options->loop);
}

}  // namespace
}  // namespace vl::emu
