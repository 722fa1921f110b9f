// QT4 recorders end to end: the emulator plays a QT4 from a QT scenario in real time, the real
// VLService reads its configuration, records its calls (named lines or not) and writes the
// number files and notices, and plays a line message into the device.
#include <set>

#include "common/LineMessageFile.h"
#include "common/WavHeader.h"
#include "common/WaveFormat.h"
#include "common/ConfigBlocks.h"
#include "common/ConsoleField.h"
#include "console/core/DeviceConfigForms.h"
#include "tests/ServiceFixture.h"
#include "tests/support/TestConsole.h"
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
    source_ = source.get();
    device_ = &Attach(kQt4, std::move(source));
    Start();
  }

  std::multiset<std::string> Contents(const fs::path& folder, const std::string& pattern) {
    std::multiset<std::string> out;
    for (const auto& f : Files(folder, pattern)) out.insert(ReadAll(f));
    return out;
  }

  emu::EmulatedDevice* device_ = nullptr;
  emu::Qt4ScenarioSource* source_ = nullptr;  // owned by device_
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

// A message for the other calls of line 2, 5 s after the line became active, in the messages
// folder. Its outgoing call begins 3.5 s after that, so the delay holds it back; then the device
// gets it whole and once, in 169-byte voice frames counted from 0, with line 2 in the mask and
// silence for the other lines.
TEST_F(Qt4Calls, PlaysALineMessageIntoTheDevice) {
  const std::string serial = kQt4;
  std::vector<std::uint8_t> message(4000);
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(20 + i % 200);
  auto wav = BuildShortWaveHeader(WaveFormat(1, 1, 8000, 8000, 1, 8), static_cast<std::uint32_t>(message.size()));
  wav.insert(wav.end(), message.begin(), message.end());
  root_.WriteFile("VLManager/Messages/hello.wav", std::string(wav.begin(), wav.end()));
  root_.WriteFile("VLManager/" + serial + "Line6",
                  *EncodeLineMessageFile({(root_.ManagerDir() / "Messages" / "hello.wav").string(), 5}));
  Play("0 2 on\n0 2 speech 12000\n12000 2 off\n");

  ASSERT_TRUE(WaitUntil([&] { return !Files(root_.TempDataDir(), "0* " + serial + " - 2.wav").empty(); }, 60s));
  EXPECT_EQ(Stop(), 0);
  const auto frames = source_->VoiceFrames();
  ASSERT_EQ(frames.size(), message.size() / 40);
  // The line went loud with the stream's first frame: a second is 200 frames.
  EXPECT_GE(frames.front().streamFrame, 5 * 200);
  std::vector<std::uint8_t> played;
  for (std::size_t n = 0; n < frames.size(); ++n) {
    EXPECT_EQ(frames[n].bytes[7], n) << n;
    EXPECT_EQ(frames[n].bytes[8], 0b0010) << n;
    for (int k : {0, 2, 3}) EXPECT_EQ(frames[n].Samples(k), (std::array<std::uint8_t, 40>{})) << n;
    auto s = frames[n].Samples(1);
    played.insert(played.end(), s.begin(), s.end());
  }
  EXPECT_EQ(played, message);
}

// A console's write through VLHttp (started by the service) reaches the QT4 with the device's
// own calibration put in; once the QT4 has echoed it the write counts, and a read answers the
// stored configuration without its MAC, which the panel shows.
TEST_F(Qt4Calls, ConsoleWritesAndReadsThroughTheServer) {
  std::string error;
  auto source = emu::Qt4ScenarioSource::Create(std::string("0 - config ") + kConfigHex + "\n", true, error);
  ASSERT_TRUE(source) << error;
  device_ = &Attach(kQt4, std::move(source));
  const auto [port, pushPort] = StartWithServer();
  ASSERT_TRUE(port) << "VLHttp did not listen";
  const std::string file = "VLManager/" + std::string(kQt4);
  ASSERT_TRUE(WaitUntil([&] { return root_.ReadFile(file).size() == 32; }, 30s));
  TestConsole console("127.0.0.2", port, pushPort);
  auto login = console.Login("Administrator", "");
  ASSERT_TRUE(login);
  ASSERT_EQ(login->result, "1");

  // The console's block: another receiver, calibration bytes 90 as the console writes them.
  const std::string stored = root_.ReadFile(file);
  auto config = ParseDeviceConfig(std::span(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()));
  ASSERT_TRUE(config);
  config->receiverIp = {10, 0, 0, 2};
  config->lineOptions = 0x0F;
  config->lineOffsets = {0x90, 0x90, 0x90, 0x90};
  const auto program = BuildProgramCommand(*config);
  const std::size_t before = device_->Received().size();
  ConsoleConnection write = console.Request('y');
  write.Send(ConsoleFieldBytes(kQt4, 30) + std::string(program.begin(), program.end()));
  EXPECT_EQ(write.ReadBytes(2, 60s), std::string("\x01\x00", 2));
  const auto received = device_->Received();
  ASSERT_GE(received.size(), before + program.size());
  std::vector<std::uint8_t> sent(received.begin() + static_cast<std::ptrdiff_t>(before),
                                 received.begin() + static_cast<std::ptrdiff_t>(before + program.size()));
  auto expected = program;
  const std::uint8_t calibration[5] = {0xFF, 0x11, 0x22, 0x33, 0x44};
  std::copy(std::begin(calibration), std::end(calibration), expected.begin() + kDeviceConfigInCommand + 27);
  EXPECT_EQ(sent, std::vector<std::uint8_t>(expected.begin(), expected.end()));
  const std::string now = root_.ReadFile(file);
  EXPECT_EQ(now.substr(16, 4), std::string("\x0A\x00\x00\x02", 4));

  ConsoleConnection read = console.Request('x');
  read.Send(ConsoleFieldBytes(kQt4, 30));
  const auto reply = read.ReadBytes(45, 60s);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, "\x01" + now.substr(6, 26) + std::string(18, '\0'));
  // What "ОТМЕНА" puts into the panel.
  auto shown = console::DecodePanelRead(std::span(reinterpret_cast<const std::uint8_t*>(reply->data()), reply->size()));
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->deviceIp, "10.0.0.9");
  EXPECT_EQ(shown->receiverMac, "02.4B.56.00.00.01");
  EXPECT_EQ(shown->receiverIp, "10.0.0.2");
  EXPECT_EQ(shown->srcPort, "5000");
  EXPECT_EQ(shown->dstPort, "5000");
  EXPECT_EQ(shown->transferIndex, 0);
  EXPECT_EQ(Stop(), 0);
}

}  // namespace
}  // namespace vl::test
