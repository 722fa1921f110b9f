// VLService end to end: the real program in a temporary install root, recorders played on the
// emulator bus, stand-in programs for VLManager and VLHttp.
#include "tests/ServiceFixture.h"

namespace vl::test {
namespace {

TEST_F(Service, EntersQtDevicesIgnoresOthersAndWritesHeartbeats) {
  QtFrames idle;
  idle.Frames(2000, 0x00);
  emu::DeviceOptions paced{.bytesPerSecond = 2000};
  auto& a = Attach(kQt1, idle.bytes, paced);
  auto& b = Attach(kQt2, idle.bytes, paced);
  auto& other = Attach("FT232R_A1B2C3D", idle.bytes, paced);
  Start();

  EXPECT_TRUE(WaitUntil([&] { return Online(0, kQt1) || Online(0, kQt2); }));
  EXPECT_TRUE(WaitUntil([&] { return Online(0, kQt1) ? Online(1, kQt2) : Online(1, kQt1); }));
  EXPECT_TRUE(a.WaitForHost(10s));
  EXPECT_TRUE(b.WaitForHost(10s));
  EXPECT_TRUE(WaitUntil([&] {
    return fs::exists(root_.ManagerDir() / (std::string("mon") + kQt1)) ||
           fs::exists(root_.ManagerDir() / (std::string("mon") + kQt2));
  }));
  EXPECT_FALSE(other.HostConnected());
  std::vector<std::uint8_t> holder;
  EXPECT_TRUE(QtRecord(2, holder)->IsFree());
  EXPECT_EQ(Stop(), 0);
  // Nobody else ever connected to the foreign device, and the stop left the QT devices' files alone.
  EXPECT_FALSE(other.HostConnected());
  EXPECT_EQ(Log().find("FT232R"), std::string::npos);
}

TEST_F(Service, EachDeviceKeepsItsOwnQualityFigure) {
  KnownQtDevice(0, kQt1, {"", "", "", ""});
  KnownQtDevice(1, kQt2, {"", "", "", ""});
  // Every frame one sample short: after 300 frames only the very first counts as whole.
  QtFrames broken;
  broken.Frames(400, 0x01);
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < broken.bytes.size(); ++i)
    if (!(i > 0 && broken.bytes[i - 1] != 0xFE && i + 1 < broken.bytes.size() && broken.bytes[i + 1] == 0xFE))
      bytes.push_back(broken.bytes[i]);
  Attach(kQt1, bytes);
  Attach(kQt2, bytes);
  Start();
  auto quality = [&](std::size_t r) {
    std::vector<std::uint8_t> holder;
    auto rec = QtRecord(r, holder);
    return rec ? rec->QualityPercent() : 255;
  };
  EXPECT_TRUE(WaitUntil([&] { return quality(0) == 0 && quality(1) == 0; }))
      << int(quality(0)) << " " << int(quality(1));
  EXPECT_EQ(Stop(), 0);
}

TEST_F(Service, ContinuousModeRecordsEveryActiveNamedLine) {
  SyncMode(2);
  KnownQtDevice(0, kQt1, {"One", "", "Three", ""});
  QtFrames stream;
  stream.Frames(3, 0x00);
  stream.Frames(100, 0x07);
  stream.Frames(6, 0x00);
  Attach(kQt1, stream.bytes);
  Start();

  ASSERT_TRUE(WaitUntil([&] { return Files(root_.TempDataDir(), "0*").size() == 2; }));
  auto line1 = Files(root_.TempDataDir(), "0* - 1.wav");
  auto line3 = Files(root_.TempDataDir(), "0* - 3.wav");
  ASSERT_EQ(line1.size(), 1u);
  ASSERT_EQ(line3.size(), 1u);
  EXPECT_TRUE(Files(root_.TempDataDir(), "* - 2.wav").empty());
  for (int line : {0, 2}) {
    std::vector<std::uint8_t> expected(stream.sent[line].begin() + 2 * 256, stream.sent[line].end());
    EXPECT_EQ(ValidAudio(line == 0 ? line1[0] : line3[0]), expected) << "line " << line + 1;
  }
  // Continuous mode writes no number files, only the line-free notices.
  EXPECT_TRUE(Files(root_.ServerDir(), "numberqt*").empty());
  EXPECT_EQ(Stop(), 0);
}

TEST_F(Service, UnplugDuringCallLeavesAValidFinishedRecordingAndMarksTheDeviceOffline) {
  SyncMode(1);
  KnownQtDevice(0, kQt1, {"One", "", "", ""});
  QtFrames stream;
  stream.Frames(3, 0x00);
  stream.Frames(70, 0x01);  // about 2.2 s: the ring holds a part-second when the device goes
  Attach(kQt1, stream.bytes, {.unplugAtEnd = true});
  Start();

  ASSERT_TRUE(WaitUntil([&] { return Files(root_.TempDataDir(), "0* - 1.wav").size() == 1; }));
  auto file = Files(root_.TempDataDir(), "0* - 1.wav")[0];
  std::vector<std::uint8_t> expected(stream.sent[0].begin() + 2 * 256, stream.sent[0].end());
  EXPECT_EQ(ValidAudio(file), expected);
  std::vector<std::uint8_t> holder;
  EXPECT_TRUE(WaitUntil([&] { return !QtRecord(0, holder)->Online(); }));
  EXPECT_NE(Log().find("Ошибка передачи данных."), std::string::npos);
  EXPECT_EQ(Stop(), 0);
}

TEST_F(Service, SigtermDuringCallFinishesTheRecordingAndEndsTheChildren) {
  SyncMode(1);
  KnownQtDevice(0, kQt1, {"One", "", "", ""});
  QtFrames stream;
  stream.Frames(3, 0x00);
  stream.Frames(80, 0x01);
  auto& device = Attach(kQt1, stream.bytes);
  // What VLManager has not taken in yet stays where it is.
  root_.WriteFile("VLManager/TempData/001.02.2024 10 11 12 KORVID_QT101604 - 2.wav", "finished");
  root_.WriteFile("VLManager/TempData/play5", "notice");
  // A telephony monitor that VLHttp would have started.
  fs::copy_file("/bin/sleep", root_.ServerDir() / "VLCti");
  ProcessHandle cti = SpawnProcess(root_.ServerDir() / "VLCti", {"600"});
  ASSERT_TRUE(cti.Valid());
  Start();

  ASSERT_TRUE(WaitUntil([&] { return fs::exists(root_.ManagerDir() / "VLManager.pid") && fs::exists(root_.ManagerDir() / "VLHttp.pid"); }));
  ASSERT_TRUE(WaitUntil([&] { return device.StreamEnded(); }));
  // Two seconds appended; the rest of the 78 frames waits in the ring.
  ASSERT_TRUE(WaitUntil([&] {
    auto f = Files(root_.TempDataDir(), "3* - 1.wav");
    return f.size() == 1 && fs::file_size(f[0]) >= 44 + 16000;
  }));
  pid_t manager = std::stoi(root_.ReadFile("VLManager/VLManager.pid"));
  pid_t server = std::stoi(root_.ReadFile("VLManager/VLHttp.pid"));
  EXPECT_EQ(Stop(), 0);

  EXPECT_TRUE(Files(root_.TempDataDir(), "3*").empty());
  auto files = Files(root_.TempDataDir(), "0* - 1.wav");
  ASSERT_EQ(files.size(), 1u);
  auto audio = ValidAudio(files[0]);
  ASSERT_GT(audio.size(), 16000u);
  std::vector<std::uint8_t> expected(stream.sent[0].begin() + 2 * 256, stream.sent[0].begin() + 2 * 256 +
                                                                              static_cast<std::ptrdiff_t>(audio.size()));
  EXPECT_EQ(audio, expected);
  EXPECT_FALSE(IsProcessAlive(manager));
  EXPECT_FALSE(IsProcessAlive(server));
  EXPECT_FALSE(cti.Running());
  EXPECT_EQ(root_.ReadFile("VLManager/TempData/001.02.2024 10 11 12 KORVID_QT101604 - 2.wav"), "finished");
  EXPECT_EQ(root_.ReadFile("VLManager/TempData/play5"), "notice");
}

TEST_F(Service, LeftoverRecordingOfACrashIsFinishedAtStart) {
  std::string name = "301.02.2024 10 11 12 KORVID_QT101603 - 3.wav";
  auto header = BuildPcmHeader(0);  // a crash before the first append
  std::string bytes(header.begin(), header.end());
  bytes += std::string(5000, '\x80');
  root_.WriteFile("VLManager/TempData/" + name, bytes);
  Start();
  fs::path finished = root_.TempDataDir() / ("0" + name.substr(1));
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(finished); }));
  EXPECT_EQ(ValidAudio(finished).size(), 5000u);
  EXPECT_EQ(Stop(), 0);
}

TEST_F(Service, StartUpKeepsOndataOnRestartAndCleansOnlyOtherFiles) {
  root_.WriteFile("VLManager/restart", "");
  root_.WriteFile("VLManager/ondata", "x");
  root_.WriteFile("VLManager/ipext.txt", "10.0.0.1 201\r\n");
  for (const char* f : {"VLCti", "vlhttp", "VLHttp.exe", "abc", "numberqtKORVID_QT10160311"})
    root_.WriteFile(std::string("VLHttpServer/") + f, "x");
  for (const char* f : {"VLLauncher", "VLService.exe", "calldata7", "dch"})
    root_.WriteFile(std::string("VLService/") + f, "x");
  fs::create_directories(root_.ServiceDir() / "sub.folder");
  Start();
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(root_.ManagerDir() / "VLHttp.pid"); }));

  EXPECT_TRUE(fs::exists(root_.ManagerDir() / "ondata"));
  auto names = [](const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(names(root_.ServerDir()), (std::vector<std::string>{"VLCti", "VLHttp", "abc"}));
  EXPECT_EQ(names(root_.ServiceDir()), (std::vector<std::string>{"VLLauncher", "VLService", "dch", "sub.folder"}));
  EXPECT_EQ(Stop(), 0);
}

TEST_F(Service, StartUpWithoutRestartDeletesOndataAndSetresetStartsNoChildren) {
  root_.WriteFile("VLManager/ondata", "x");
  root_.WriteFile("VLManager/setreset", "");
  Start();
  ASSERT_TRUE(WaitUntil([&] { return !fs::exists(root_.ManagerDir() / "setreset"); }));
  EXPECT_FALSE(fs::exists(root_.ManagerDir() / "ondata"));
  EXPECT_EQ(Stop(), 0);
  EXPECT_FALSE(fs::exists(root_.ManagerDir() / "VLManager.pid"));
  EXPECT_FALSE(fs::exists(root_.ManagerDir() / "VLHttp.pid"));
}

TEST_F(Service, RefusesToStartOutsideAnInstallLayout) {
  for (const char* folder : {"bin", "elsewhere/VLService"}) {
    fs::path exe = root_.InstallProgram("VLService", folder);
    root_.WriteFile(std::string(folder) + "/precious.txt", "keep");
    std::error_code ec;
    SpawnOptions options;
    options.outputFile = root_ / "refusal.txt";
    ProcessHandle p = SpawnProcess(exe, {}, options, &ec);
    ASSERT_TRUE(p.Valid()) << ec.message();
    ASSERT_TRUE(p.Wait(30s));
    EXPECT_NE(p.ExitStatus(), 0) << folder;
    EXPECT_EQ(root_.ReadFile(std::string(folder) + "/precious.txt"), "keep");
  }
  EXPECT_NE(root_.ReadFile("refusal.txt").find("VLService"), std::string::npos);
}

}  // namespace
}  // namespace vl::test
