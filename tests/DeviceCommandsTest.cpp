// Device command files end to end: VLHttp's orders dropped into the service folder reach the
// emulated QBX and QCX recorders through the real VLService, and the recorders' answers become
// their configuration files.
#include "common/ConfigBlocks.h"
#include "common/ConsoleField.h"
#include "common/Names.h"
#include "common/platform/ExchangeFile.h"
#include "common/platform/NamedMutex.h"
#include "console/core/DeviceConfigForms.h"
#include "console/core/PushParser.h"
#include "tests/DigitalServiceFixture.h"
#include "tests/support/TestConsole.h"

namespace vl::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kQuery = {6, 5, 4, 3, 2, 1, 'Q', 'U', 'E'};

// The 27 configuration bytes a QBX or QCX answers: its address, transfer mode, and a tag byte in
// the receiver's hardware address that tells configurations apart.
Bytes Config(std::uint8_t mode, std::uint8_t tag, std::array<std::uint8_t, 4> ip = {192, 168, 0, 50}) {
  DeviceConfig c;
  c.deviceMac = {2, 0x4B, 0x56, 0, 0, 9};
  c.deviceIp = ip;
  c.receiverMac = {2, 0, 0, 0, 0, tag};
  c.receiverIp = {192, 168, 0, 1};
  c.srcPort = c.dstPort = 5000;
  c.transferMode = mode;
  c.lineOptions = 0x0F;
  c.lineOffsets = {0x90, 0x90, 0x90, 0x90};
  auto block = EncodeDeviceConfigBlock(c);
  return Bytes(block.begin(), block.begin() + 27);
}

std::string Hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (auto b : bytes) out += {kDigits[b >> 4], kDigits[b & 15]};
  return out;
}

// The ProgramCommand the console sends for these 27 bytes.
Bytes Program(const Bytes& config) {
  Bytes full = config;
  full.insert(full.end(), {0x0F, 0x90, 0x90, 0x90, 0x90});
  auto block = BuildProgramCommand(*ParseDeviceConfig(full));
  return Bytes(block.begin(), block.end());
}

// The configuration file after an answer: the 27 bytes and five zeros.
std::string Stored(const Bytes& config) {
  std::string s(config.begin(), config.end());
  return s + std::string(5, '\0');
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class Commands : public Digital {
 protected:
  // A command file as VLHttp writes it: whole, renamed into place.
  void Order(std::string_view command, const std::string& serial, const Bytes& content) {
    ASSERT_FALSE(WriteExchangeFile(root_.ServiceDir() / (std::string(command) + serial), std::span(content)));
  }
  void Order(std::string_view command, const std::string& serial) { Order(command, serial, Bytes(15, '0')); }
  std::string ConfigFile(const std::string& serial) { return root_.ReadFile("VLManager/" + serial); }
  bool Gone(std::string_view command, const std::string& serial) {
    return !fs::exists(root_.ServiceDir() / (std::string(command) + serial));
  }
  // What the recorder was sent equals expected, once it has received that much.
  void ExpectReceived(emu::EmulatedDevice& device, const Bytes& expected) {
    EXPECT_TRUE(device.WaitForReceived(expected.size(), 20s));
    EXPECT_EQ(device.Received(), expected);
  }
  bool Logged(const std::string& text) { return Log().find(text) != std::string::npos; }
  // A recorder in real time that answers configuration commands.
  emu::EmulatedDevice& Recorder(const std::string& serial, const std::string& scenario) {
    Play(serial, scenario, true);
    return Device();
  }

  // Held by a test, the device lock keeps orders from reaching any thread, so several are handled
  // together when it is released.
  NamedMutex deviceLock_{names::kDeviceLock, root_.LockDir()};
};

class EveryRecorder : public Commands, public ::testing::WithParamInterface<const char*> {};

// The configuration is read at start; a write goes to the recorder as the console made it and
// its answer is stored; a read stores the answer again.
TEST_P(EveryRecorder, ReadsAtStartWritesAndReadsOnOrder) {
  const std::string serial = GetParam();
  const Bytes first = Config(1, 1), second = Config(1, 2);
  auto& device = Recorder(serial, "0 - config " + Hex(first) + "\n");
  root_.WriteFile("VLManager/" + serial, std::string(32, '\xEE'));  // an older answer
  Start();
  EXPECT_TRUE(WaitUntil([&] { return ConfigFile(serial) == Stored(first); })) << Log();
  ExpectReceived(device, kQuery);

  Order(names::kWriteCommand, serial, Program(second));
  ExpectReceived(device, Concat({kQuery, Program(second), kQuery}));
  EXPECT_TRUE(WaitUntil([&] { return ConfigFile(serial) == Stored(second); })) << Log();
  EXPECT_TRUE(Gone(names::kWriteCommand, serial));

  fs::remove(root_.ManagerDir() / serial);
  Order(names::kReadCommand, serial);
  EXPECT_TRUE(WaitUntil([&] { return ConfigFile(serial) == Stored(second); })) << Log();
  EXPECT_EQ(device.Received(), Concat({kQuery, Program(second), kQuery, kQuery}));
  EXPECT_TRUE(Gone(names::kReadCommand, serial));
  EXPECT_EQ(Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Families, EveryRecorder, ::testing::Values(kQbx, kQcx),
                         [](const auto& info) { return std::string(info.param)[8] == 'B' ? "QBX" : "QCX"; });

// The console's orders through the real VLHttp, which the service starts: a write reaches the
// QCX as the console built it, counts once the recorder's answer is stored, and a read answers
// zeros at once: the QCX's configuration reaches the console by the details push, which the
// panel shows.
TEST_F(Commands, ConsoleOrdersThroughTheServerReachTheQcx) {
  auto& device = Recorder(kQcx, "0 - config " + Hex(Config(1, 1)) + "\n");
  const auto [port, pushPort] = StartWithServer();
  ASSERT_TRUE(port) << "VLHttp did not listen";
  EXPECT_TRUE(WaitUntil([&] { return ConfigFile(kQcx) == Stored(Config(1, 1)); })) << Log();
  ExpectReceived(device, kQuery);

  TestConsole console("127.0.0.2", port, pushPort);
  // Serial, the four addresses, transfer mode, the two ports, the E1 line length.
  console.SetPushLayout('z', {30, 30, 30, 30, 30, 2, 30, 30, 2}, false);
  ASSERT_TRUE(console.StartPushListener());
  auto login = console.Login("Administrator", "");
  ASSERT_TRUE(login);
  ASSERT_EQ(login->result, "1");
  const Bytes program = Program(Config(2, 2));
  ConsoleConnection write = console.Request('y');
  write.Send(ConsoleFieldBytes(kQcx, 30) + std::string(program.begin(), program.end()));
  EXPECT_EQ(write.ReadBytes(2, 60s), std::string("\x01\x00", 2));
  ExpectReceived(device, Concat({kQuery, program, kQuery}));
  EXPECT_EQ(ConfigFile(kQcx), Stored(Config(2, 2)));

  ConsoleConnection read = console.Request('x');
  read.Send(ConsoleFieldBytes(kQcx, 30));
  EXPECT_EQ(read.ReadBytes(45, 60s), std::string(45, '\0'));

  // The push of the stored answer, read as the console reads it.
  std::optional<console::DetailsView> shown;
  EXPECT_TRUE(WaitUntil([&] {
    for (const auto& push : console.Pushes()) {
      if (push.letter != 'z' || push.fields.empty() || push.fields[0] != kQcx) continue;
      console::PushParser parser;
      std::vector<console::PushEvent> events;
      if (parser.Feed(ConsoleFieldBytes("z", 2) + push.raw, events) != console::PushParser::State::Done) continue;
      for (const auto& e : events)
        if (const auto* details = std::get_if<console::DeviceDetailsPush>(&e)) shown = console::ViewOfDetails(*details);
    }
    return shown && shown->receiverMac == "02.00.00.00.00.02";
  })) << Log();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->deviceIp, "192.168.0.50");
  EXPECT_EQ(shown->receiverIp, "192.168.0.1");
  EXPECT_EQ(shown->srcPort, "5000");
  EXPECT_EQ(shown->dstPort, "5000");
  EXPECT_EQ(shown->transferIndex, 1);  // mode 2, the network
  EXPECT_EQ(Stop(), 0);
}

struct Unanswered {
  const char* name;
  const char* answers;
  const char* logged;  // after the write
};

void PrintTo(const Unanswered& c, std::ostream* os) { *os << c.name; }

class UnansweredWrite : public Commands, public ::testing::WithParamInterface<Unanswered> {};

// A write the recorder does not take leaves the file as it was, and says so.
TEST_P(UnansweredWrite, LeavesTheConfigurationFile) {
  const Unanswered& c = GetParam();
  auto& device = Recorder(kQcx, "0 - config " + Hex(Config(1, 1)) + "\n0 - answers " + c.answers + "\n");
  const std::string before(32, '\xEE');
  root_.WriteFile("VLManager/" + std::string(kQcx), before);
  Start();
  EXPECT_TRUE(device.WaitForReceived(kQuery.size(), 20s));
  Order(names::kWriteCommand, kQcx, Program(Config(2, 2)));
  ExpectReceived(device, Concat({kQuery, Program(Config(2, 2)), kQuery}));
  EXPECT_TRUE(WaitUntil([&] { return Logged(c.logged); })) << Log();
  // A recorder that ignores writes still answered the read at start.
  EXPECT_EQ(ConfigFile(kQcx), std::string(c.answers) == "none" ? before : Stored(Config(1, 1)));
  EXPECT_EQ(Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnansweredWrite,
    ::testing::Values(
        // The answer differs from the block from the receiver's hardware address on.
        Unanswered{"IgnoresWrites", "queries", "Устройство не приняло конфигурацию: ответ отличается с байта 15"},
        Unanswered{"Silent", "none", "Нет ответа устройства после записи конфигурации"}),
    [](const auto& info) { return std::string(info.param.name); });

// A block one byte short is not sent: the next order finds nothing between the queries.
TEST_F(Commands, AShortBlockSendsAndSetsNothing) {
  auto& device = Recorder(kQcx, "");
  Start();
  EXPECT_TRUE(device.WaitForReceived(kQuery.size(), 20s));
  Bytes shortBlock = Program(Config(2, 2));
  shortBlock.pop_back();
  Order(names::kWriteCommand, kQcx, shortBlock);
  // The file is moved aside before it is read: its log line tells that it was handled.
  EXPECT_TRUE(WaitUntil([&] { return Logged("Файл команды stoprec" + std::string(kQcx) + ": размер 48 байт, ожидается 49"); }))
      << Log();
  EXPECT_TRUE(WaitUntil([&] { return Gone(names::kWriteCommand, kQcx); }));
  Order(names::kReadCommand, kQcx);
  ExpectReceived(device, Concat({kQuery, kQuery}));
  EXPECT_EQ(Stop(), 0);
}

// A write and a read ordered together: the block goes out, and the answer is stored as for a
// read even when it does not repeat the block (which is logged).
TEST_F(Commands, AWriteAndAReadTogetherSendTheBlockAndStoreTheAnswer) {
  const Bytes config = Config(1, 1);
  auto& device = Recorder(kQcx, "0 - config " + Hex(config) + "\n0 - answers queries\n");
  Start();
  EXPECT_TRUE(WaitUntil([&] { return ConfigFile(kQcx) == Stored(config); })) << Log();
  fs::remove(root_.ManagerDir() / kQcx);
  {
    NamedMutexGuard hold(deviceLock_);
    Order(names::kWriteCommand, kQcx, Program(Config(2, 2)));
    Order(names::kReadCommand, kQcx);
  }
  ExpectReceived(device, Concat({kQuery, Program(Config(2, 2)), kQuery}));
  EXPECT_TRUE(WaitUntil([&] { return ConfigFile(kQcx) == Stored(config); })) << Log();
  EXPECT_TRUE(Logged("Ответ устройства отличается от записанной конфигурации с байта 15")) << Log();
  EXPECT_EQ(Stop(), 0);
}

// Two recorders ordered before either thread runs again: each sends the block of its own file.
TEST_F(Commands, TwoRecordersEachSendTheirOwnBlock) {
  const std::string other = "KORVID_QC1X0002";
  auto& first = Recorder(kQcx, "");
  auto& second = Recorder(other, "");
  Start();
  EXPECT_TRUE(first.WaitForReceived(kQuery.size(), 20s));
  EXPECT_TRUE(second.WaitForReceived(kQuery.size(), 20s));
  {
    NamedMutexGuard hold(deviceLock_);
    Order(names::kWriteCommand, kQcx, Program(Config(1, 1)));
    Order(names::kWriteCommand, other, Program(Config(1, 2)));
  }
  ExpectReceived(first, Concat({kQuery, Program(Config(1, 1)), kQuery}));
  ExpectReceived(second, Concat({kQuery, Program(Config(1, 2)), kQuery}));
  EXPECT_TRUE(WaitUntil([&] { return ConfigFile(kQcx) == Stored(Config(1, 1)); })) << Log();
  EXPECT_TRUE(WaitUntil([&] { return ConfigFile(other) == Stored(Config(1, 2)); })) << Log();
  EXPECT_EQ(Stop(), 0);
}

// Names of 21 and 23 characters are no command files; one of 22 whose serial names no family is.
TEST_F(Commands, OnlyNamesOf22CharactersAreCommandFiles) {
  Start();
  // The service clears its folder at start, before it starts VLManager.
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(root_.ManagerDir() / "VLManager.pid"); }));
  const std::string shorter = "stoprecKORVID_QC1X000", longer = "stoprecKORVID_QC1X00011";
  root_.WriteFile("VLService/" + shorter, "x");
  root_.WriteFile("VLService/" + longer, "x");
  Order(names::kWriteCommand, "KORVID_QZ100001", Program(Config(1, 1)));
  EXPECT_TRUE(WaitUntil([&] { return Logged("неизвестное семейство устройства"); })) << Log();
  EXPECT_TRUE(WaitUntil([&] { return Gone(names::kWriteCommand, "KORVID_QZ100001"); }));
  EXPECT_TRUE(fs::exists(root_.ServiceDir() / shorter));
  EXPECT_TRUE(fs::exists(root_.ServiceDir() / longer));
  EXPECT_EQ(Stop(), 0);
}

// A search for Q7Y recorders stops no recorder: a QBX in a call records it whole, and a write
// ordered while the search is on is carried out.
TEST_F(Commands, ASearchStopsNoRecorder) {
  QbRecord(0, kQbx, 0x55, 0x55, {"Line 1"});
  auto& sent = Play(kQbx, "1000 1 on\n4000 1 off\n", true);
  auto& device = Device();
  Start();
  ASSERT_FALSE(One("3* - 1.wav").empty());
  Order(names::kSearchCommand, std::string(names::kSearchSerial), Bytes{1});
  EXPECT_TRUE(WaitUntil([&] { return Gone(names::kSearchCommand, std::string(names::kSearchSerial)); }));

  const fs::path file = One("0* - 1.wav");
  ASSERT_FALSE(file.empty());
  auto audio = ValidAudio(file, 6);
  ASSERT_GT(audio.size(), 2u * 8000 * 2);
  EXPECT_EQ(audio, sent.SentAudio(0, 8000 + 32, 8000 + 32 + static_cast<int>(audio.size() / 2)));

  Order(names::kWriteCommand, kQbx, Program(Config(1, 7)));
  ExpectReceived(device, Concat({kQuery, Program(Config(1, 7)), kQuery}));
  EXPECT_TRUE(WaitUntil([&] { return ConfigFile(kQbx) == Stored(Config(1, 7)); })) << Log();
  EXPECT_EQ(Stop(), 0);
}

}  // namespace
}  // namespace vl::test
