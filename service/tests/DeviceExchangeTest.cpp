// The configuration exchange of every configurable family against an emulated recorder of that
// family on the emulator bus: what goes to the device, and what is stored from its answer.
#include <gtest/gtest.h>

#include <future>

#include "common/platform/EmulatorUsbBus.h"
#include "service/DeviceExchange.h"
#include "tests/support/InstallRoot.h"
#include "tools/recorder-emulator/ConfigResponder.h"
#include "tools/recorder-emulator/EmulatedDevice.h"

namespace vl::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Outcome = ExchangeResult::Outcome;

Bytes Of(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(FindAnswer, TakesTheBytesAfterTheFirstAns) {
  const Bytes config = Of("0123456789abcdefghijklmnopq");  // 27 bytes
  struct Case {
    const char* name;
    Bytes read;
    std::optional<Bytes> answer;
  };
  const Case cases[] = {
      {"behind audio", Of("\x10\x20" "ANS" "0123456789abcdefghijklmnopq\x30"), config},
      {"a broken mark first", Of("ANANS" "0123456789abcdefghijklmnopq"), config},
      {"one byte short", Of("ANS" "0123456789abcdefghijklmnop"), std::nullopt},
      {"no mark", Of("AN" "0123456789abcdefghijklmnopqrstuvwxyz"), std::nullopt},
      {"the answer holds ANS again", Of("ANS" "ANS3456789abcdefghijklmnopq"), Of("ANS3456789abcdefghijklmnopq")},
  };
  for (const auto& c : cases) {
    auto found = FindAnswer(c.read, 27);
    ASSERT_EQ(found.has_value(), c.answer.has_value()) << c.name;
    if (found) {
      EXPECT_EQ(Bytes(found->begin(), found->end()), *c.answer) << c.name;
    }
  }
}

// A recorder reduced to its answers: filler bytes, and each answer after the chunk in progress.
class AnsweringSource : public emu::StreamSource {
 public:
  AnsweringSource(const emu::ConfigDialect& dialect, emu::AnswerMode mode) : responder_(dialect) {
    responder_.SetMode(mode);
  }
  bool Produce(std::size_t maxBytes, std::vector<std::uint8_t>& out) override {
    const std::size_t before = out.size();
    out.insert(out.end(), answers_.begin(), answers_.end());
    answers_.clear();
    out.insert(out.end(), maxBytes - std::min(maxBytes, out.size() - before), 0x55);
    return true;
  }
  void HostWrote(std::span<const std::uint8_t> bytes) override {
    for (const auto& answer : responder_.HostWrote(bytes)) answers_.insert(answers_.end(), answer.begin(), answer.end());
  }

 private:
  emu::ConfigResponder responder_;
  Bytes answers_;
};

struct Family {
  DeviceFamily family;
  const char* serial;
};

struct Case {
  const char* name;
  bool write, read;
  emu::AnswerMode mode;
  Outcome outcome;
  bool differs;  // the answer does not repeat the block
};

class Exchange : public ::testing::TestWithParam<Family> {
 protected:
  // A block of the family's size: the command's preamble, then bytes no default configuration has.
  Bytes Block(const ExchangeFamily& f) const {
    Bytes block(f.blockSize);
    const Bytes preamble = f.layout == ConfigLayout::Qms ? Bytes{0, 1, 2, 3, 4, 5, 6, 7}
                                                         : Bytes{6, 5, 4, 3, 2, 1, 'P', 'R', 'O'};
    for (std::size_t i = 0; i < block.size(); ++i)
      block[i] = i < preamble.size() ? preamble[i] : static_cast<std::uint8_t>(0x80 + i % 64);
    return block;
  }

  InstallRoot root_;
  ManualClock clock_;
};

TEST_P(Exchange, SendsTheBlockAndTheQueryAndStoresWhatTheDeviceAnswered) {
  const ExchangeFamily& f = *ExchangeFamilyOf(GetParam().family);
  const emu::ConfigDialect& dialect = *emu::ConfigDialectOf(GetParam().serial);
  const Case cases[] = {
      {"read", false, true, emu::AnswerMode::All, Outcome::Stored, false},
      {"write", true, false, emu::AnswerMode::All, Outcome::Stored, false},
      {"write ignored", true, false, emu::AnswerMode::Queries, Outcome::NotEchoed, true},
      {"write unanswered", true, false, emu::AnswerMode::None, Outcome::NoAnswer, false},
      {"read unanswered", false, true, emu::AnswerMode::None, Outcome::NoAnswer, false},
      {"write and read, ignored", true, true, emu::AnswerMode::Queries, Outcome::Stored, true},
  };
  const Bytes block = Block(f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bus = root_.Path() / c.name;
    emu::EmulatedDevice device(bus, GetParam().serial, std::make_unique<AnsweringSource>(dialect, c.mode));
    std::string error;
    ASSERT_TRUE(device.Attach(error)) << error;
    EmulatorUsbBus usb(bus);
    UsbDevice handle;
    ASSERT_EQ(usb.OpenBySerial(GetParam().serial, handle), UsbStatus::Ok);
    handle.SetTimeouts(1000, 0);

    ConfigRequest request{c.write, c.read, {}};
    std::copy(block.begin(), block.end(), request.block.begin());
    std::vector<std::uint8_t> buffer;
    auto running = std::async(std::launch::async, [&] { return RunExchange(f, handle, clock_, {}, request, buffer); });
    if (c.write || f.sleepWithoutWrite) {
      clock_.WaitForSleepers(1);
      clock_.Advance(500ms);
    }
    const ExchangeResult result = running.get();

    Bytes sent = c.write ? Bytes(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(f.writeSize)) : Bytes();
    sent.insert(sent.end(), f.query.begin(), f.query.end());
    EXPECT_TRUE(device.WaitForReceived(sent.size(), 10s));
    EXPECT_EQ(device.Received(), sent);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.firstDifference.has_value(), c.differs);
    EXPECT_EQ(result.bytesRead, f.readSize);
    if (c.outcome != Outcome::Stored) continue;

    // What the recorder now holds as its configuration, as the store keeps it.
    Bytes config = emu::DefaultConfig(dialect);
    if (c.write && c.mode == emu::AnswerMode::All)
      std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(dialect.takenFrom), dialect.takenSize, config.begin());
    config.resize(f.storeSize, 0);
    EXPECT_EQ(result.config, config);
  }
}

INSTANTIATE_TEST_SUITE_P(Families, Exchange,
                         ::testing::Values(Family{DeviceFamily::Qbx, "KORVID_QB1X0001"},
                                           Family{DeviceFamily::Qcx, "KORVID_QC1X0001"},
                                           Family{DeviceFamily::Qt4, "KORVID_QT400001"},
                                           Family{DeviceFamily::Qms, "KORVID_QM000001"}),
                         [](const auto& info) { return std::string(ExchangeFamilyOf(info.param.family)->name); });

}  // namespace
}  // namespace vl::test
