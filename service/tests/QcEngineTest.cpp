// The QC engine (the QCX object) on real files: the stream parser across blocks, when sides
// start and end, the appends of both sides of a pair, count.txt, and the finish on the way out.
#include <memory>

#include "service/QcCountFile.h"
#include "service/QcxStream.h"
#include "service/tests/DigitalFixture.h"

namespace vl::test {
namespace {

constexpr const char* kQcx = "KORVID_QC1X0001";

std::unique_ptr<emu::DigitalStreamGenerator> Generator(const std::string& scenario) {
  return test::Generator(emu::DigitalFraming::Qc, scenario);
}

class QcEngine : public DigitalFixture {
 protected:
  std::unique_ptr<QCX> Make() { return std::make_unique<QCX>(context_, kQcx, heartbeat_); }
  FamilyHeartbeat heartbeat_;
};

// Pair 3 side 2 active for 2.5 s: it starts at its 33rd active byte and ends at the 16383rd
// idle one; blocks of every size cut frames, markers and pair bytes anywhere.
TEST_F(QcEngine, ASideRecordsWhatItSentWhateverTheBlocksAndPhase) {
  for (std::size_t block : {640, 1, 7, 4096}) {
    SCOPED_TRACE(block);
    auto g = Generator("0 - phase 3\n100 32 on\n2600 32 off\n");
    const auto stream = g->Render(8000 * 6);
    {
      auto qcx = Make();
      for (std::size_t at = 0; at < stream.size(); at += block)
        qcx->ParseQcBlock(std::span(stream).subspan(at, std::min(block, stream.size() - at)));
      EXPECT_FALSE(qcx->Side(3, 2).Recording());
    }
    auto files = Recordings('0', "32");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Audio(files[0]), g->SentAudio(5, 800 + 32, 20800 + 16382));
    EXPECT_EQ(Recordings('0').size(), 1u);  // idle sides never start
    fs::remove(files[0]);
  }
}

TEST_F(QcEngine, OnlyFramesWithExactlyFourDataBytesCount) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> frame;
    bool taken;
  };
  const Case cases[] = {
      {"four", {0xFF, 0x00, 1, 2, 3, 4}, true},
      {"three", {0xFF, 0x00, 1, 2, 3}, false},
      {"five", {0xFF, 0x00, 1, 2, 3, 4, 5}, false},
      // The fifth byte empties the collection: four more make a frame again.
      {"nine", {0xFF, 0x00, 9, 9, 9, 9, 9, 1, 2, 3, 4}, true},
      {"pair byte 4", {0xFF, 0x04, 1, 2, 3, 4}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto qcx = Make();
      // 40 active frames on pair 1 (side 1 starts at the 33rd), the case, one more plain frame.
      std::vector<std::uint8_t> stream;
      for (int n = 0; n < 40; ++n) stream.insert(stream.end(), {0xFF, 0x00, 0x10, 0x20, 0x3F, 0x3F});
      stream.insert(stream.end(), c.frame.begin(), c.frame.end());
      stream.insert(stream.end(), {0xFF, 0x00, 0x11, 0x21, 0x3F, 0x3F, 0xFF});
      qcx->ParseQcBlock(stream);
    }
    std::vector<std::uint8_t> expected;
    for (int n = 32; n < 40; ++n) expected.insert(expected.end(), {0x10, 0x20});
    if (c.taken) expected.insert(expected.end(), {1, 2});
    expected.insert(expected.end(), {0x11, 0x21});
    auto files = Recordings('0', "11");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Audio(files[0]), expected);
    fs::remove(files[0]);
  }
}

// Side 2 starts half a second after side 1: when side 1 has its second, both are appended.
TEST_F(QcEngine, BothSidesOfAPairAreAppendedTogether) {
  auto g = Generator("0 11 on\n500 12 on\n");
  const auto stream = g->Render(8101);
  auto qcx = Make();
  qcx->ParseQcBlock(std::span(stream).first(8100 * 4 * 6 + 1));
  auto side1 = Recordings('3', "11"), side2 = Recordings('3', "12");
  ASSERT_EQ(side1.size(), 1u);
  ASSERT_EQ(side2.size(), 1u);
  // Side 1 started at its 33rd byte (tick 32) and had 16000 bytes at tick 8031; side 2,
  // started at tick 4032, went with it before taking its own byte of that tick.
  EXPECT_EQ(Audio(side1[0]), g->SentAudio(0, 32, 8032));
  EXPECT_EQ(Audio(side2[0]), g->SentAudio(1, 4032, 8031));
}

// Without a TempData folder nothing can be written: one error at the start, one a second, one
// at the end, and the call goes on counting as recorded.
TEST_F(QcEngine, ARecordingThatCannotBeCreatedIsLoggedAtEachStep) {
  fs::remove(root_.TempDataDir());
  root_.WriteFile("VLManager/TempData", "not a folder");
  auto g = Generator("0 11 on\n2500 11 off\n");
  {
    auto qcx = Make();
    qcx->ParseQcBlock(g->Render(8000 * 5));
    EXPECT_FALSE(qcx->Side(1, 1).Recording());
  }
  EXPECT_EQ(LogCount("Ошибка начала записи файла "), 1u);
  EXPECT_EQ(LogCount("Ошибка записи файла "), 4u);  // 36350 samples: four whole seconds
  EXPECT_EQ(LogCount("Ошибка конца записи файла "), 1u);
}

TEST(QcCountFile, TwoWholeNumbers1To65535OrTheDefaults) {
  struct Case {
    std::string text;
    bool ok;
    QcSteps steps;
  };
  const Case cases[] = {
      {"4 2000", true, {4, 2000}},
      {"4 2000\r\n", true, {4, 2000}},
      {" 7\t 300 \n", true, {7, 300}},
      {"65535 1", true, {65535, 1}},
      {"x", false, {}},
      {"", false, {}},
      {"4", false, {}},
      {"4 ", false, {}},
      {"0 2000", false, {}},
      {"4 0", false, {}},
      {"4 65536", false, {}},
      {"4 3000000000", false, {}},
      {"-4 2000", false, {}},
      {"4 2000 5", false, {}},
      {"4,5 2000", false, {}},
  };
  for (const auto& c : cases) {
    auto parsed = ParseCountFile(c.text);
    EXPECT_EQ(parsed.ok(), c.ok) << c.text;
    if (parsed && c.ok) {
      EXPECT_EQ(*parsed, c.steps) << c.text;
    }
  }
}

TEST_F(QcEngine, CountFileIsCreatedWhenMissingAndABadOneGivesTheDefaultsAndALogLine) {
  const fs::path count = root_.ManagerDir() / "count.txt";
  EXPECT_EQ(Make()->Steps(), (QcSteps{4, 2000}));
  EXPECT_EQ(ReadAll(count), "4 2000");
  root_.WriteFile("VLManager/count.txt", "10 500\r\n");
  EXPECT_EQ(Make()->Steps(), (QcSteps{10, 500}));
  root_.WriteFile("VLManager/count.txt", "0 2000");
  EXPECT_EQ(Make()->Steps(), (QcSteps{4, 2000}));
  EXPECT_EQ(LogCount("count.txt"), 1u);
  EXPECT_EQ(ReadAll(count), "0 2000");  // left for a person to mend
}

}  // namespace
}  // namespace vl::test
