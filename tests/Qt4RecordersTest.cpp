// QT4 recorders end to end: the emulator plays a QT4 from a QT scenario in real time, the real
// VLService reads its configuration, records its calls (named lines or not) and writes the
// number files and notices.
#include <set>

#include "tests/ServiceFixture.h"
#include "tools/recorder-emulator/Qt4ScenarioSource.h"

namespace vl::test {
namespace {

constexpr const char* kQt4 = "KORVID_QT4X0001";
// Address 10.0.0.9, transfer mode 1 (USB), calibration FF 11 22 33 44.
constexpr const char* kConfigHex = "024B56000009" "0A000009" "024B56000001" "0A000001" "0000" "1388" "1388" "01"
                                   "FF11223344";

class Qt4Calls : public Service {
 protected:
  void Play(const std::string& scenario) {
    std::string error;
    auto source = emu::Qt4ScenarioSource::Create(scenario, true, error);
    ASSERT_TRUE(source) << error;
    device_ = &Attach(kQt4, std::move(source));
    Start();
  }

  std::multiset<std::string> Contents(const fs::path& folder, const std::string& pattern) {
    std::multiset<std::string> out;
    for (const auto& f : Files(folder, pattern)) out.insert(ReadAll(f));
    return out;
  }

  emu::EmulatedDevice* device_ = nullptr;
};

// Line 1 rings with FSK caller ID and is answered; line 2 dials out; line 3 rings once and
// nobody answers. None of the lines has a name: a QT4 records them all. (The stream runs from
// the moment the service opens the device; the read of the configuration at start takes in a
// second of it, and on a busy machine the thread may start a few seconds late: the calls begin
// after 4 s.)
TEST_F(Qt4Calls, ReadsItsConfigurationAndRecordsEveryLine) {
  Play(std::string("0 - config ") + kConfigHex + "\n" +
       "0 1 on\n4300 1 ring 1000\n5700 1 clip mdmf:5551234567\n8500 1 ring 1000\n16000 1 speech 3000\n"
       "19500 1 off\n"
       "0 2 on\n5200 2 dtmf 12 on=70 off=90\n8500 2 dtmf 3 on=60\n10000 2 speech 6000\n16500 2 off\n"
       "9000 3 ring 1000\n");
  const std::string serial = kQt4;

  // The read at start leaves the device's 32 bytes.
  ASSERT_TRUE(WaitUntil([&] { return root_.ReadFile("VLManager/" + serial).size() == 32; }, 30s));
  EXPECT_EQ(root_.ReadFile("VLManager/" + serial).substr(27), "\xFF\x11\x22\x33\x44");

  std::vector<fs::path> files;
  ASSERT_TRUE(WaitUntil(
      [&] {
        files = Files(root_.TempDataDir(), "0* " + serial + " - *.wav");
        return files.size() == 2;
      },
      60s));
  for (int line : {1, 2})
    EXPECT_EQ(Files(root_.TempDataDir(), "0* " + serial + " - " + std::to_string(line) + ".wav").size(), 1u) << line;
  for (const auto& f : files) EXPECT_GT(ValidAudio(f).size(), 8000u * 2) << f;

  const std::multiset<std::string> dialled{std::string("\x01o"), std::string("\x02o1"), std::string("\x03o12"),
                                           std::string("\x04o123")};
  for (const fs::path& folder : {root_.ServerDir(), root_.ServiceDir()}) {
    EXPECT_EQ(Contents(folder, "numberqt" + serial + "2#*"), dialled) << folder;
    EXPECT_EQ(Contents(folder, "numberqt" + serial + "1#*").count("\x0bi5551234567"), 1u) << folder;
  }
  // The ringing notices of lines 1 and 3; the line-free notice of line 3 only.
  EXPECT_EQ(Files(root_.ServerDir(), "iumberqt" + serial + "0#*").size(), 1u);
  ASSERT_TRUE(WaitUntil([&] { return Files(root_.ServerDir(), "mumberqt" + serial + "2#*").size() == 1; }, 30s));
  EXPECT_TRUE(Files(root_.ServerDir(), "mumberqt" + serial + "0#*").empty());
  EXPECT_TRUE(Files(root_.ServerDir(), "mumberqt" + serial + "1#*").empty());
  EXPECT_EQ(Stop(), 0);
}

// An outgoing call cut short: unplugged, the recording is finished with what was sent and the
// device's record goes offline; asked to stop, the service finishes it the same way.
TEST_F(Qt4Calls, UnplugOrStopDuringACallLeavesAFinishedRecording) {
  for (bool unplug : {true, false}) {
    SCOPED_TRACE(unplug ? "unplug" : "stop");
    KnownQtDevice(0, kQt4, {"", "", "", ""});
    Play("0 1 on\n0 1 speech 600000\n");
    const std::string serial = kQt4;
    // One second appended after the call began at 3.5 s.
    ASSERT_TRUE(WaitUntil(
        [&] {
          auto open = Files(root_.TempDataDir(), "3* " + serial + " - 1.wav");
          return open.size() == 1 && fs::file_size(open[0]) > 44 + 8000;
        },
        60s));
    if (unplug) {
      device_->Unplug();
      std::vector<std::uint8_t> holder;
      ASSERT_TRUE(WaitUntil([&] {
        return QtRecord(0, holder) && holder[kOnlineMarkOffset] == '-';
      }));
    } else {
      EXPECT_EQ(Stop(), 0);
    }
    std::vector<fs::path> done;
    ASSERT_TRUE(WaitUntil([&] {
      done = Files(root_.TempDataDir(), "0* " + serial + " - 1.wav");
      return done.size() == 1;
    }));
    EXPECT_TRUE(Files(root_.TempDataDir(), "3*").empty());
    EXPECT_GT(ValidAudio(done[0]).size(), 8000u);
    if (unplug) {
      EXPECT_EQ(Stop(), 0);
    }
    fs::remove(done[0]);
    devices_.clear();
  }
}

}  // namespace
}  // namespace vl::test
