// QMS recorders end to end: the emulator plays a QMS on USB that streams the frames a test
// builds and answers the configuration exchange; the real VLService reads and writes its
// configuration on VLHttp's orders (dropped by a test or sent by a console through the real
// VLHttp), cuts its stream into frames (kept by the service's test hook), records the IP calls
// they carry and marks it offline when it is pulled.
#include <cstdlib>

#include "common/ConfigBlocks.h"
#include "common/ConsoleField.h"
#include "common/IpCallRecord.h"
#include "common/Names.h"
#include "common/platform/ExchangeFile.h"
#include "common/platform/NamedMutex.h"
#include "tests/ServiceFixture.h"
#include "console/core/DeviceConfigForms.h"
#include "tests/support/DeviceRecords.h"
#include "tests/support/IpCallFrames.h"
#include "tests/support/Signalling.h"
#include "tests/support/TestConsole.h"
#include "service/QmsFrameSink.h"
#include "tools/recorder-emulator/QmsFrameSource.h"

namespace vl::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kQms = "KORVID_QMS00012";
const Bytes kQuery = {0, 1, 2, 3, 4, 5, 6, 7, 'Q', 'U', 'E', 'R', 'Y'};

// 241 configuration bytes; tag tells configurations apart.
Bytes Config(std::uint8_t tag) {
  Bytes c(241);
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = static_cast<std::uint8_t>(tag + i);
  c[20] = 1;  // USB
  return c;
}

// The QmsProgramCommand VLHttp drops: 00 .. 07 and a 246-byte block.
Bytes Program(std::uint8_t tag) {
  Bytes p(254);
  for (std::size_t i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(i);
  for (std::size_t i = 8; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(tag * 3 + i);
  p[8 + 20] = 1;
  return p;
}

// What the recorder holds after taking the write: block bytes 0..45 over its configuration.
Bytes Written(const Bytes& config, const Bytes& program) {
  Bytes c = config;
  std::copy(program.begin() + 8, program.begin() + 54, c.begin());
  return c;
}

std::string Stored(const Bytes& config) { return std::string(config.begin(), config.begin() + 206); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Head(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

class Qms : public Service {
 protected:
  void SetUp() override {
    Service::SetUp();
    frames_ = root_ / "frames";
    fs::create_directories(frames_);
    setenv(kTestQmsFramesEnv, frames_.c_str(), 1);
  }
  void TearDown() override {
    Service::TearDown();
    unsetenv(kTestQmsFramesEnv);
  }

  emu::EmulatedDevice& Recorder(std::vector<Bytes> pieces, const Bytes& config,
                                emu::AnswerMode answers = emu::AnswerMode::All) {
    auto source = std::make_unique<emu::QmsFrameSource>(std::move(pieces));
    EXPECT_TRUE(source->Responder().SetConfig(config));
    source->Responder().SetMode(answers);
    return Attach(kQms, std::move(source));
  }
  void Order(std::string_view command, const Bytes& content) {
    ASSERT_FALSE(WriteExchangeFile(root_.ServiceDir() / (std::string(command) + kQms), std::span(content)));
  }
  std::string ConfigFile() { return root_.ReadFile("VLManager/" + std::string(kQms)); }
  void ExpectReceived(emu::EmulatedDevice& device, const Bytes& expected) {
    EXPECT_TRUE(device.WaitForReceived(expected.size(), 30s));
    EXPECT_EQ(device.Received(), expected);
  }
  bool Logged(const std::string& text) { return Log().find(text) != std::string::npos; }

  // The frames the service handed on, from its test hook.
  std::vector<Bytes> HandedOn() {
    const std::string log = root_.ReadFile("frames/" + std::string(kQms));
    std::vector<Bytes> frames;
    for (std::size_t at = 0; at + 2 <= log.size();) {
      const std::size_t n = static_cast<std::uint8_t>(log[at]) + 256u * static_cast<std::uint8_t>(log[at + 1]);
      if (at + 2 + n > log.size()) break;
      frames.emplace_back(log.begin() + static_cast<std::ptrdiff_t>(at + 2),
                          log.begin() + static_cast<std::ptrdiff_t>(at + 2 + n));
      at += 2 + n;
    }
    return frames;
  }

  fs::path frames_;
  NamedMutex deviceLock_{names::kDeviceLock, root_.LockDir()};
};

// The read at start stores the first 206 answer bytes; a write goes out as the first 54 bytes of
// the command file, then the query, and its echoed answer is stored; a read stores it again.
TEST_F(Qms, ReadsAtStartWritesAndReadsOnOrder) {
  const Bytes config = Config(1), program = Program(2);
  root_.WriteFile("VLManager/" + std::string(kQms), std::string(206, '\xEE'));
  auto& device = Recorder({}, config);
  Start();
  EXPECT_TRUE(WaitUntil([&] { return ConfigFile() == Stored(config); }, 30s)) << Log();
  ExpectReceived(device, kQuery);

  Order(names::kWriteCommand, program);
  ExpectReceived(device, Concat({kQuery, Head(program, 54), kQuery}));
  EXPECT_TRUE(WaitUntil([&] { return ConfigFile() == Stored(Written(config, program)); }, 30s)) << Log();

  fs::remove(root_.ManagerDir() / kQms);
  Order(names::kReadCommand, Bytes(15, '0'));
  ExpectReceived(device, Concat({kQuery, Head(program, 54), kQuery, kQuery}));
  EXPECT_TRUE(WaitUntil([&] { return ConfigFile() == Stored(Written(config, program)); }, 30s)) << Log();
  EXPECT_EQ(Log().find("Нет ответа"), std::string::npos) << Log();
  EXPECT_EQ(Stop(), 0);
}

// A recorder that answers without taking the write, or stays silent, leaves the file as it was,
// with a log line; the silent one keeps even the file of an earlier run.
TEST_F(Qms, AnUnansweredWriteLeavesTheFile) {
  struct Case {
    emu::AnswerMode answers;
    const char* logged;
  } cases[] = {
      {emu::AnswerMode::Queries, "Устройство не приняло конфигурацию: ответ отличается с байта 0"},
      {emu::AnswerMode::None, "Нет ответа устройства после записи конфигурации; файл конфигурации не изменён"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    const std::string before(206, '\xEE');
    root_.WriteFile("VLManager/" + std::string(kQms), before);
    auto& device = Recorder({}, Config(1), c.answers);
    Start();
    const bool silent = c.answers == emu::AnswerMode::None;
    ExpectReceived(device, kQuery);
    EXPECT_TRUE(WaitUntil([&] { return silent ? Logged("Нет ответа устройства на запрос конфигурации")
                                              : ConfigFile() == Stored(Config(1)); }, 30s)) << Log();
    Order(names::kWriteCommand, Program(2));
    ExpectReceived(device, Concat({kQuery, Head(Program(2), 54), kQuery}));
    EXPECT_TRUE(WaitUntil([&] { return Logged(c.logged); }, 30s)) << Log();
    EXPECT_EQ(ConfigFile(), silent ? before : Stored(Config(1)));
    EXPECT_EQ(Stop(), 0);
    devices_.clear();
    fs::remove(root_.ManagerDir() / "VLService.log");
  }
}

// A write and a read ordered together: the 54 bytes go out, then the query, and the answer is
// stored as for a read although it does not repeat them (said in the log).
TEST_F(Qms, AWriteAndAReadTogetherWriteAndStoreTheAnswer) {
  const Bytes config = Config(1);
  auto& device = Recorder({}, config, emu::AnswerMode::Queries);
  Start();
  EXPECT_TRUE(WaitUntil([&] { return ConfigFile() == Stored(config); }, 30s)) << Log();
  ExpectReceived(device, kQuery);
  fs::remove(root_.ManagerDir() / kQms);
  {
    NamedMutexGuard hold(deviceLock_);
    Order(names::kWriteCommand, Program(2));
    Order(names::kReadCommand, Bytes(15, '0'));
  }
  ExpectReceived(device, Concat({kQuery, Head(Program(2), 54), kQuery}));
  EXPECT_TRUE(WaitUntil([&] { return ConfigFile() == Stored(config); }, 30s)) << Log();
  EXPECT_TRUE(Logged("Ответ устройства отличается от записанной конфигурации с байта 0")) << Log();
  EXPECT_EQ(Stop(), 0);
}

// A console's panel save through VLHttp (started by the service) reaches the QMS as the write's
// 54 bytes and counts once the QMS has echoed it; "ОТМЕНА" then shows what the QMS holds.
TEST_F(Qms, ConsoleWritesAndReadsThroughTheServer) {
  const Bytes config = Config(1);
  auto& device = Recorder({}, config);
  const auto [port, pushPort] = StartWithServer();
  ASSERT_TRUE(port) << "VLHttp did not listen";
  EXPECT_TRUE(WaitUntil([&] { return ConfigFile() == Stored(config); }, 30s)) << Log();
  ExpectReceived(device, kQuery);
  TestConsole console("127.0.0.2", port, pushPort);
  auto login = console.Login("Administrator", "");
  ASSERT_TRUE(login);
  ASSERT_EQ(login->result, "1");

  console::NetworkFields typed;
  typed.deviceMac = "01.02.03.04.05.06";
  typed.deviceIp = "10.0.0.7";
  typed.receiverMac = "02.4B.56.00.00.01";
  typed.receiverIp = "10.0.0.1";
  typed.values = {"5001", "5002", "5003", "5004", "", "", "", "5008", "6000", "6001", "1400"};
  typed.transferIndex = 0;  // USB
  typed.protocolIndex = 1;  // UDP
  const console::FormRequest save = console::NetworkSaveRequest(kQms, typed);
  ASSERT_TRUE(save.Ok()) << save.error;
  ASSERT_EQ(save.bytes.size(), 32 + kQmsConfigBlockSize);
  ConsoleConnection write = console.RequestRaw(save.bytes);
  EXPECT_EQ(write.ReadBytes(2, 60s), std::string("\x01\x00", 2));
  Bytes program = {0, 1, 2, 3, 4, 5, 6, 7};
  program.insert(program.end(), save.bytes.begin() + 32, save.bytes.end());
  ExpectReceived(device, Concat({kQuery, Head(program, 54), kQuery}));
  const std::string stored = ConfigFile();
  EXPECT_EQ(stored, Stored(Written(config, program)));

  ConsoleConnection read = console.Request('x');
  read.Send(ConsoleFieldBytes(kQms, 30));
  const auto reply = read.ReadBytes(console::kConfigReadReplyBytes, 60s);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, std::string("QMS-\x00\x01", 6) + stored.substr(6, 39));
  auto shown = console::DecodeNetworkRead(std::span(reinterpret_cast<const std::uint8_t*>(reply->data()), reply->size()), false);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->deviceIp, typed.deviceIp);
  EXPECT_EQ(shown->receiverMac, typed.receiverMac);
  EXPECT_EQ(shown->receiverIp, typed.receiverIp);
  EXPECT_EQ(shown->transferIndex, typed.transferIndex);
  for (std::size_t i = 0; i < typed.values.size(); ++i) EXPECT_EQ(shown->values[i], typed.values[i]) << i;
  EXPECT_EQ(Stop(), 0);
}

Bytes Frame(std::size_t size, int seed, std::initializer_list<std::uint8_t> tail = {}) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);  // never 0A FF
  std::copy(tail.begin(), tail.end(), b.end() - static_cast<std::ptrdiff_t>(tail.size()));
  return b;
}

// The stream cut as it was built, across the service's reads of 2000 bytes: 60 kB of frames for
// the read at start to take in part of, then frames of 494 bytes, 499 with their delimiter, so
// the reads' ends move 4 bytes along the frames each time and one of every 125 reads ends inside
// a delimiter; frames ending in 0A or holding a broken delimiter; short frames, dropped. Pulled
// from USB, the recorder's record in QMS turns offline.
TEST_F(Qms, CutsTheStreamIntoTheFramesBuilt) {
  std::vector<Bytes> frames;
  for (int i = 0; i < 120; ++i) frames.push_back(Frame(500, i));
  for (int i = 0; i < 520; ++i)
    frames.push_back(i % 3 == 0 ? Frame(494, i, {0x0A}) : i % 3 == 1 ? Frame(494, i, {0x0A, 0xFF, 0x0A}) : Frame(494, i));
  frames.push_back(Frame(100, 1, {0x0A, 0xFF, 0x0A, 0x41, 0x42}));
  for (std::size_t size : {30, 5, 0, 31, 40}) frames.push_back(Frame(size, 2));
  std::vector<Bytes> pieces, expected;
  for (const auto& f : frames) {
    pieces.push_back(emu::QmsFrameSource::Framed(f));
    if (f.size() > 30) expected.push_back(f);
  }
  auto& device = Recorder(pieces, Config(1));
  Start();

  std::vector<Bytes> seen;
  ASSERT_TRUE(WaitUntil([&] { return !(seen = HandedOn()).empty() && seen.back() == expected.back(); }, 30s))
      << seen.size() << "\n" << Log();
  // A run of the frames as built, up to the last, from within the first 60 kB.
  ASSERT_GT(seen.size(), 520u);
  EXPECT_EQ(seen, std::vector<Bytes>(expected.end() - static_cast<std::ptrdiff_t>(seen.size()), expected.end()));

  auto record = FindDeviceRecord(root_.ManagerDir(), DeviceFileKind::Qms, kQms);
  ASSERT_TRUE(record);
  EXPECT_EQ(RecordByte(root_.ManagerDir(), DeviceFileKind::Qms, *record, kOnlineMarkOffset), '+');
  device.Unplug();
  EXPECT_TRUE(WaitUntil([&] { return RecordByte(root_.ManagerDir(), DeviceFileKind::Qms, *record, kOnlineMarkOffset) == '-'; }))
      << Log();
  EXPECT_TRUE(WaitUntil([&] { return Logged(std::string(kQms) + " - Ошибка передачи данных."); })) << Log();
  EXPECT_EQ(Stop(), 0);
}

// A SIP call the recorder saw, sent over USB behind 60 kB of frames that are no datagram (the
// read at start takes in part of them): the INVITE, both directions of A-law whose first
// datagram is 5060 bytes long and three of whose checksums read 5060 to 5062, then the BYE. The
// channel closes after 3 s without a packet; the recording holds every byte sent, and the call
// data, written once, name the recorder, the channel and the numbers.
TEST_F(Qms, RecordsTheIpCallItsFramesCarry) {
  IpCallPeers peers;
  Station phone = peers.phone, pbx = peers.pbx;
  phone.port = pbx.port = 5060;
  const FrameBytes sent0 = Encode(8, Tone(1000, 5040 + 4800)), sent1 = Encode(8, Tone(440, 5040 + 4800));
  // 5040 bytes of audio, then packets of 160.
  auto stream = [&](const Station& from, const Station& to, const FrameBytes& audio) {
    const FrameBytes head(audio.begin(), audio.begin() + 5040), rest(audio.begin() + 5040, audio.end());
    auto frames = RtpStream(peers, from, to, 8, head, 5040);
    auto more = RtpStream(peers, from, to, 8, rest, 160, 2);
    frames.insert(frames.end(), more.begin(), more.end());
    return frames;
  };
  auto audio = Interleave(stream(peers.phone, peers.pbx, sent0), stream(peers.pbx, peers.phone, sent1));
  ASSERT_EQ((audio[0][38] << 8) | audio[0][39], 5060);
  for (std::size_t i = 2; i < 5; ++i) audio[i][40] = 0x13, audio[i][41] = static_cast<std::uint8_t>(0xC4 + i - 2);

  std::vector<Bytes> pieces;
  for (int i = 0; i < 120; ++i) pieces.push_back(emu::QmsFrameSource::Framed(Bytes(500, 0)));
  auto add = [&](const FrameBytes& frame) { pieces.push_back(emu::QmsFrameSource::Framed(QmsUsbFrame(frame))); };
  add(UdpFrame(phone, pbx, ToBytes(SipInvite("101", "202", peers.phone.port))));
  for (const auto& f : audio) add(f);
  add(UdpFrame(pbx, phone, ToBytes(SipBye("202", "101"))));
  Recorder(pieces, Config(1));
  Start();

  const std::string pattern = "0* " + std::string(kQms) + " - 1.wav";
  ASSERT_TRUE(WaitUntil([&] { return Files(root_.TempDataDir(), pattern).size() == 1; }, 60s)) << Log();
  const fs::path wav = Files(root_.TempDataDir(), pattern)[0];
  auto stereo = ValidAudio(wav, 6);
  ASSERT_EQ(stereo.size(), 2 * sent0.size());
  FrameBytes left, right;
  for (std::size_t i = 0; i < stereo.size(); i += 2) left.push_back(stereo[i]), right.push_back(stereo[i + 1]);
  EXPECT_EQ(left, sent0);
  EXPECT_EQ(right, sent1);
  const std::string name = wav.filename().string();
  const IpCallRecord expected{name.substr(1, 19), kQms, 1, "101", "202", false};
  for (const fs::path& folder : {root_.ServiceDir(), root_.ServerDir()}) {
    EXPECT_EQ(ParseIpCallRecord(vl::test::Bytes(folder / "ipcalldatas0")), expected) << folder;
    EXPECT_FALSE(fs::exists(folder / "ipcalldatas1")) << folder;
  }
  EXPECT_EQ(Stop(), 0);
}

}  // namespace
}  // namespace vl::test
