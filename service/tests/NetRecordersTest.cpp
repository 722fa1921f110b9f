// The network QT4, QBX and QCX objects of the main form: created at start for the recorders the
// device files register for Ethernet, each fed by the packet capture with the datagrams from its
// own address like its USB twin, and untouched when a USB twin of the same serial comes and goes.
#include <thread>

#include "service/Qt4Stream.h"
#include "service/tests/DigitalFixture.h"
#include "tests/support/NetFrames.h"
#include "tests/support/RoadTools.h"
#include "tools/recorder-emulator/EmulatedDevice.h"
#include "tools/recorder-emulator/Qt4ScenarioSource.h"

namespace vl::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kQcx = "KORVID_QC1X0001";

std::unique_ptr<emu::DigitalStreamGenerator> QcGenerator(const std::string& scenario) {
  return test::Generator(emu::DigitalFraming::Qc, scenario);
}

// Blocks as datagrams carry them: cut after a marker, so the next begins with the pair byte,
// and elsewhere.
std::vector<std::span<const std::uint8_t>> Datagrams(std::span<const std::uint8_t> stream) {
  std::vector<std::span<const std::uint8_t>> out;
  std::size_t at = 0, n = 0;
  while (at < stream.size()) {
    std::size_t size = std::min<std::size_t>(n++ % 2 ? 1001 : 600, stream.size() - at);
    // Every other block ends with a marker.
    if (n % 2 == 0)
      while (at + size < stream.size() && stream[at + size - 1] != 0xFF) ++size;
    out.push_back(stream.subspan(at, size));
    at += size;
  }
  return out;
}

// A datagram as the capture sees it: from the recorder at 10.0.0.host, its stream part at frame
// offset 44 behind a two-byte head.
FrameBytes Datagram(std::uint8_t host, std::span<const std::uint8_t> part) {
  const Station recorder{{0x00, 0x0A, 0x0B, 0x0C, 0x0D, host}, {10, 0, 0, host}, 5522};
  const Station pc{{0x00, 0x01, 0x02, 0x03, 0x04, 0x05}, {10, 0, 0, 1}, 5521};
  FrameBytes payload{0x51, 0x43};
  payload.insert(payload.end(), part.begin(), part.end());
  return UdpFrame(recorder, pc, payload);
}

class NetObjects : public FormFixture {
 protected:
  // A recorder registered for Ethernet at 10.0.0.host by its record and stored configuration
  // (transfer mode 2 at 26, the address at 6..9).
  void RegisterForEthernet(DeviceFileKind kind, std::size_t record, const std::string& serial, std::uint8_t host) {
    ASSERT_TRUE(WriteDeviceField(root_.ManagerDir() / LayoutOf(kind).name, kind, record, kSerialOffset,
                                 EncodeSerialField(serial)));
    std::string config(32, '\0');
    config[26] = 2;
    config[6] = 10, config[9] = static_cast<char>(host);
    root_.WriteFile("VLManager/" + serial, config);
  }
};

class NetRecorders : public NetObjects {
 protected:
  void SetUp() override {
    RegisterForEthernet(DeviceFileKind::Qc, 1, kQcx, 7);
    StartForm();
  }

  // Each block as the capture sees it, no frame longer than the capture walks.
  void Feed(std::span<const std::uint8_t> stream) {
    std::vector<std::span<const std::uint8_t>> pieces;
    for (auto block : Datagrams(stream))
      for (std::size_t at = 0; at < block.size(); at += 1500) pieces.push_back(block.subspan(at, std::min<std::size_t>(1500, block.size() - at)));
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      FrameBytes part(pieces[i].begin(), pieces[i].end());
      // A piece too small for a frame of its own rides with the next.
      while (part.size() < 14 && i + 1 < pieces.size()) {
        ++i;
        part.insert(part.end(), pieces[i].begin(), pieces[i].end());
      }
      form_->Packets()->HandlePacket(Datagram(7, part));
    }
  }
};

TEST_F(NetRecorders, ANetworkQcxRecordsLikeItsUsbTwinAndOutlivesIt) {
  EXPECT_EQ(form_->NetDeviceObjects.Serials(), (std::vector<std::string>{kQcx}));
  ASSERT_EQ(form_->Net.WatchList().size(), 1u);

  // A whole call: side 32 for one second, ended by two seconds of idle codes.
  auto call = QcGenerator("0 32 on\n1000 32 off\n");
  Feed(call->Render(8000 * 4));
  // The end of a call is renamed by the rename workers, not by the feeding thread.
  ASSERT_TRUE(WaitUntil([&] { return Recordings('0', "32").size() == 1; }));
  auto done = Recordings('0', "32");
  EXPECT_EQ(Audio(done[0]), call->SentAudio(5, 32, 8000 + 16382));

  // A long call on side 11 in progress on the network...
  auto longCall = QcGenerator("0 11 on\n");
  const auto stream = longCall->Render(8000 * 4);
  const std::size_t second = 8000 * 24;
  Feed(std::span(stream).first(second + second / 2));
  ASSERT_EQ(Recordings('3', "11").size(), 1u);
  const fs::path inProgress = Recordings('3', "11")[0];
  const auto sizeBefore = fs::file_size(inProgress);

  // ... while the same recorder, attached by USB, records a call of its own and is unplugged.
  std::string error;
  auto source = emu::DigitalScenarioSource::Create(emu::DigitalFraming::Qc, "0 21 on\n500 - unplug\n", false, error);
  ASSERT_TRUE(source) << error;
  emu::EmulatedDevice usb(bus_, kQcx, std::move(source), {.unplugAtEnd = true});
  ASSERT_TRUE(usb.Attach(error)) << error;
  form_->UpdateDevices();
  ASSERT_TRUE(WaitUntil([&] { return form_->LiveDevices().empty() && Recordings('0', "21").size() == 1; }));
  EXPECT_EQ(RecordByte(DeviceFileKind::Qc, 1, 3), '-');
  EXPECT_TRUE(fs::exists(inProgress));

  // The network call goes on into the same file.
  Feed(std::span(stream).subspan(second + second / 2, second));
  EXPECT_GT(fs::file_size(inProgress), sizeBefore);
  form_->FormDestroy();
  auto finished = Recordings('0', "11");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(Audio(finished[0]), longCall->SentAudio(0, 32, 8000 * 5 / 2));
}

// What one recorder sends in a test: its datagrams' stream parts, the line whose recording they
// make and the audio that line sent.
struct Sent {
  std::vector<FrameBytes> parts;
  std::string line;
  FrameBytes audio;
};

std::vector<FrameBytes> Cut(const FrameBytes& stream, std::size_t size) {
  std::vector<FrameBytes> parts;
  for (std::size_t at = 0; at < stream.size(); at += size)
    parts.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                       stream.begin() + static_cast<std::ptrdiff_t>(std::min(at + size, stream.size())));
  return parts;
}

// Line 2 of a QBX (named, with its idle pattern set) on for a second.
Sent QbxCall() {
  auto g = Generator(emu::DigitalFraming::Qb, "10 2 on\n1010 2 off\n");
  return {Cut(g->Render(20000), 480), "2", g->SentAudio(1, 0, 20000)};
}

// Side 32 of a QCX on for a second.
Sent QcxCall() {
  auto g = QcGenerator("0 32 on\n1000 32 off\n");
  return {Cut(g->Render(8000 * 4), 600), "32", g->SentAudio(5, 0, 8000 * 4)};
}

// Line 1 of a QT4 speaking for 6 s (a call from 3.5 s on), one 160-byte frame in each datagram.
Sent Qt4Call() {
  std::string error;
  auto source = emu::Qt4ScenarioSource::Create("0 1 on\n0 1 speech 6000\n6000 1 off\n", false, error);
  EXPECT_TRUE(source) << error;
  Sent sent{{}, "1", {}};
  if (!source) return sent;
  std::vector<std::uint8_t> frame;
  for (std::int64_t j = 0; j < 1400; ++j) {
    frame.clear();
    source->AppendFrame(j, frame);
    sent.parts.emplace_back(frame.begin(), frame.begin() + QT4::kFrameSize);
    for (std::size_t i = 0; i < QT4::kFrameSize; i += 4) sent.audio.push_back(frame[i]);
  }
  return sent;
}

struct Family {
  const char* name;
  DeviceFileKind kind;
  const char* serial;
  std::uint8_t host;
  Sent (*call)();
};

// A QT4, a QBX and a QCX registered at start, each at its own address, their datagrams
// interleaved: each object records its own call, under its own serial, from its own audio.
TEST_F(NetObjects, EachRecordersDatagramsReachItsOwnObject) {
  const Family families[] = {
      {"QT4", DeviceFileKind::Qt, "KORVID_QT4X0002", 9, Qt4Call},
      {"QBX", DeviceFileKind::Qb, "KORVID_QB1X0003", 8, QbxCall},
      {"QCX", DeviceFileKind::Qc, kQcx, 7, QcxCall},
  };
  std::vector<Sent> sent;
  for (const auto& f : families) {
    RegisterForEthernet(f.kind, 0, f.serial, f.host);
    sent.push_back(f.call());
  }
  QbRecord(0, families[1].serial, 0x55, 0x55, {"", "Line 2"});
  StartForm();
  auto serials = form_->NetDeviceObjects.Serials();
  std::sort(serials.begin(), serials.end());
  EXPECT_EQ(serials, (std::vector<std::string>{"KORVID_QB1X0003", kQcx, "KORVID_QT4X0002"}));

  for (std::size_t i = 0;; ++i) {
    bool any = false;
    for (std::size_t k = 0; k < std::size(families); ++k) {
      if (i >= sent[k].parts.size()) continue;
      form_->Packets()->HandlePacket(Datagram(families[k].host, sent[k].parts[i]));
      any = true;
    }
    if (!any) break;
  }
  form_->FormDestroy();

  for (std::size_t k = 0; k < std::size(families); ++k) {
    SCOPED_TRACE(families[k].name);
    auto files = Recordings('0');
    std::erase_if(files, [&](const fs::path& f) { return f.filename().string().find(families[k].serial) == std::string::npos; });
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].filename().string().ends_with(" - " + sent[k].line + ".wav")) << files[0];
    std::string bytes = ReadAll(files[0]);
    std::vector<std::uint8_t> file(bytes.begin(), bytes.end());
    auto header = ParseRecordingHeader(file);
    ASSERT_TRUE(header);
    const FrameBytes audio(file.begin() + static_cast<std::ptrdiff_t>(header->headerSize), file.end());
    EXPECT_GT(audio.size(), 4000u);
    EXPECT_NE(FindRun(sent[k].audio, audio), std::string::npos);
  }
}

}  // namespace
}  // namespace vl::test
