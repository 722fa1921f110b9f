// Voice messages of QT4 lines, in process on a manual clock that moves 5 ms a frame: when a
// message starts and how the lines of one frame keep in step, the frame counter that every QT4
// shares, the datagrams of network devices (one socket, one outstanding datagram per device),
// and the message files that play nothing.
#include <sys/stat.h>

#include <cstdlib>

#include "common/LineMessageFile.h"
#include "common/Names.h"
#include "common/WavHeader.h"
#include "common/WaveFormat.h"
#include "service/NetRecorders.h"
#include "service/Qt4Stream.h"
#include "service/Qt4Voice.h"
#include "service/tests/DigitalFixture.h"
#include "tests/support/RoadTools.h"

namespace vl::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kSerial = "KORVID_QT400001";

// 8-bit samples that never repeat within 200, so a shifted or skipped block shows.
Bytes Message(std::size_t n, std::uint8_t first) {
  Bytes s(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<std::uint8_t>(first + i % 200);
  return s;
}

// Samples 40..79.
Bytes Second(const Bytes& samples) { return Bytes(samples.begin() + 40, samples.begin() + 80); }

std::string Wav(const Bytes& samples, std::uint16_t bits = 8, std::uint16_t channels = 1, std::uint32_t rate = 8000) {
  const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
  auto header = BuildShortWaveHeader(WaveFormat(1, channels, rate, rate * align, align, bits),
                                     static_cast<std::uint32_t>(samples.size()));
  return std::string(header.begin(), header.end()) + std::string(samples.begin(), samples.end());
}

class Qt4Voices : public DigitalFixture {
 protected:
  Qt4Voices() { fs::create_directories(Messages()); }

  fs::path Messages() const { return root_.ManagerDir() / names::kMessagesFolder; }
  // Message n of serial: the WAV at path, played delay seconds after the line became active.
  void SetMessage(const std::string& serial, int n, const fs::path& path, std::uint8_t delay) {
    auto file = EncodeLineMessageFile({path.string(), delay});
    ASSERT_TRUE(file);
    root_.WriteFile("VLManager/" + serial + "Line" + std::to_string(n), *file);
  }
  void SetMessage(const std::string& serial, int n, const std::string& wavName, const Bytes& samples,
                  std::uint8_t delay) {
    root_.WriteFile("VLManager/" + std::string(names::kMessagesFolder) + "/" + wavName, Wav(samples));
    SetMessage(serial, n, Messages() / wavName, delay);
  }

  // Frame j of a device whose line k is loud (9, just above the quiet level) from loudFrom[k]
  // on, and quiet before; -1 keeps it quiet.
  static Bytes Frame(std::int64_t j, const std::array<std::int64_t, 4>& loudFrom) {
    Bytes frame(QT4::kFrameSize, 0);
    for (int i = 0; i < 40; ++i)
      for (int k = 0; k < 4; ++k) frame[i * 4 + k] = loudFrom[k] >= 0 && j >= loudFrom[k] ? 9 : 0;
    return frame;
  }
};

struct UsbFrames {
  struct Seen {
    std::int64_t after;  // the frame after which it was written
    Bytes bytes;
  };
  std::vector<Seen> frames;
  std::int64_t now = 0;
  Qt4Voice::UsbWriter Writer() {
    return [this](std::span<const std::uint8_t> f) { frames.push_back({now, Bytes(f.begin(), f.end())}); };
  }
  // Line k's samples over every frame written.
  Bytes LineSamples(int k) const {
    Bytes out;
    for (const auto& f : frames)
      for (int i = 0; i < 40; ++i) out.push_back(f.bytes[9 + i * 4 + k]);
    return out;
  }
};

// Line 1 dials out with a message of 300 frames, 5 s after it became active (its 50th loud
// sample, in frame 1 at 5 ms); line 2 is in a call too, with a message due only after 10 s, and
// is sent along from line 1's first frame on; line 3 is in a call without a message. The
// counter runs 0..255 and begins again.
TEST_F(Qt4Voices, AMessageStartsAfterItsDelayAndEveryLineInACallGoesAlong) {
  const Bytes first = Message(12000, 20), second = Message(100, 120);
  SetMessage(kSerial, 5, "first.wav", first, 5);
  SetMessage(kSerial, 6, "second.wav", second, 10);
  QT4 qt4(context_, kSerial, true, "");
  UsbFrames usb;
  qt4.SetUsbWriter(usb.Writer());
  const std::array<std::int64_t, 4> loud = {0, 100, 0, -1};
  for (std::int64_t j = 0; j < 1400; ++j) {
    usb.now = j;
    clock_.Advance(j == 0 ? 0ms : 5ms);
    qt4.Frame(Frame(j, loud));
    qt4.VoiceOutput();
    if (j == 1000) {
      ASSERT_TRUE(usb.frames.empty());
      for (int line : {0, 1, 2}) ASSERT_TRUE(qt4.InCall(line)) << line;
    }
  }
  ASSERT_EQ(usb.frames.size(), 300u);
  EXPECT_EQ(usb.frames.front().after, 1001);
  for (std::size_t n = 0; n < usb.frames.size(); ++n) {
    const Bytes& f = usb.frames[n].bytes;
    ASSERT_EQ(f.size(), 169u);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 7), (Bytes{6, 5, 4, 3, 2, 1, 'V'}));
    EXPECT_EQ(f[7], n % 256) << n;
    EXPECT_EQ(f[8], 0b0111) << n;
    EXPECT_EQ(usb.frames[n].after, 1001 + static_cast<std::int64_t>(n));
  }
  EXPECT_EQ(usb.LineSamples(0), first);
  // 100 samples: two frames; the last 20 are not played.
  Bytes sentAlong(second.begin(), second.begin() + 80);
  sentAlong.resize(12000, 0);
  EXPECT_EQ(usb.LineSamples(1), sentAlong);
  EXPECT_EQ(usb.LineSamples(2), Bytes(12000, 0));
  EXPECT_EQ(usb.LineSamples(3), Bytes(12000, 0));
}

// Two QT4 of one service share the counter; a call's message is the one its file names when the
// call begins, and it plays once per call.
TEST_F(Qt4Voices, TheCounterIsSharedAndAMessagePlaysOncePerCall) {
  const std::string other = "KORVID_QT400002";
  SetMessage(kSerial, 5, "a.wav", Message(80, 10), 0);
  SetMessage(other, 5, "b.wav", Message(80, 50), 0);
  QT4 one(context_, kSerial, true, ""), two(context_, other, true, "");
  UsbFrames a, b;
  one.SetUsbWriter(a.Writer());
  two.SetUsbWriter(b.Writer());
  for (int call = 0; call < 2; ++call) {
    for (std::int64_t j = 0; j < 900; ++j) {
      clock_.Advance(5ms);
      one.Frame(Frame(j, {0, -1, -1, -1}));
      one.VoiceOutput();
      two.Frame(Frame(j, {0, -1, -1, -1}));
      two.VoiceOutput();
    }
    for (int j = 0; j < 100; ++j) {  // both calls end
      one.Frame(Frame(0, {-1, -1, -1, -1}));
      two.Frame(Frame(0, {-1, -1, -1, -1}));
    }
    ASSERT_FALSE(one.InCall(0));
    if (call == 0) SetMessage(kSerial, 5, "b.wav", Message(80, 50), 0);  // for the next call
  }
  ASSERT_EQ(a.frames.size(), 4u);
  ASSERT_EQ(b.frames.size(), 4u);
  // Interleaved: one, two, one, two in each call.
  for (std::size_t n = 0; n < 4; ++n) {
    EXPECT_EQ(a.frames[n].bytes[7], 2 * n) << n;
    EXPECT_EQ(b.frames[n].bytes[7], 2 * n + 1) << n;
  }
  Bytes expected = Message(80, 10);
  const Bytes next = Message(80, 50);
  expected.insert(expected.end(), next.begin(), next.end());
  EXPECT_EQ(a.LineSamples(0), expected);
}

// Network devices at 127.0.0.2 and 127.0.0.3: 162-byte datagrams from the one socket to their
// port; a device gets the next only once the previous one was released, and frames in between
// are not built (the message does not move on).
TEST_F(Qt4Voices, NetworkDevicesGetDatagramsFromOneSocketOneAtATime) {
  const std::uint16_t local = FreePort(), devicePort = FreePort();
  context_.shared->voiceSenders.SetPorts({local, devicePort});
  const std::array<std::string, 2> serials = {"KORVID_QT4X0001", "KORVID_QT4X0002"};
  const std::array<std::string, 2> addresses = {"127.0.0.2", "127.0.0.3"};
  std::array<UdpSocket, 2> devices;
  NetRecorders recorders;
  recorders.SetContext(context_);
  for (int d = 0; d < 2; ++d) {
    ASSERT_FALSE(devices[d].Bind(addresses[d], devicePort));
    SetMessage(serials[d], 5, "m" + std::to_string(d) + ".wav", Message(4000, static_cast<std::uint8_t>(10 + 50 * d)), 0);
    ASSERT_TRUE(recorders.Create(serials[d], addresses[d]));
  }
  auto feed = [&](int d, std::int64_t j) { ASSERT_TRUE(recorders.Feed(serials[d], Frame(j, {0, -1, -1, -1}))); };
  auto receive = [&](int d) {
    std::array<std::uint8_t, 512> buffer{};
    std::size_t size = 0;
    Endpoint from;
    EXPECT_FALSE(devices[d].ReceiveFrom(buffer.data(), buffer.size(), size, from, 30s)) << d;
    EXPECT_EQ(size, 162u) << d;
    EXPECT_EQ(from.port, local) << d;
    return Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
  };
  auto samples = [](const Bytes& datagram) {
    Bytes line1;
    for (int i = 0; i < 40; ++i) line1.push_back(datagram[2 + i * 4]);
    return line1;
  };
  // Into a call on line 1 of both.
  std::int64_t j = 0;
  for (; j < 750; ++j) {
    clock_.Advance(5ms);
    for (int d = 0; d < 2; ++d) feed(d, j);
  }
  std::array<Bytes, 2> got = {receive(0), receive(1)};
  for (int d = 0; d < 2; ++d) {
    EXPECT_EQ(got[d][1], 0b0001);
    EXPECT_EQ(samples(got[d]), Bytes(Message(40, static_cast<std::uint8_t>(10 + 50 * d))));
  }
  EXPECT_EQ(got[0][0], 0);
  EXPECT_EQ(got[1][0], 1);
  // Unreleased: nothing is built, for either.
  for (int n = 0; n < 20; ++n, ++j)
    for (int d = 0; d < 2; ++d) feed(d, j);
  context_.shared->voiceSenders.Release("127.0.0.3");
  feed(1, j);
  feed(0, j);
  Bytes next = receive(1);
  EXPECT_EQ(next[0], 2);
  EXPECT_EQ(samples(next), Second(Message(80, 60)));
  context_.shared->voiceSenders.Release("127.0.0.2");
  feed(0, ++j);
  next = receive(0);
  EXPECT_EQ(next[0], 3);
  EXPECT_EQ(samples(next), Second(Message(80, 10)));
}

// What plays nothing: each case is logged with its reason, and no frame is written.
TEST_F(Qt4Voices, AMessageOutsideTheFolderOrNotEightBitMonoPlaysNothing) {
  const fs::path outside = root_.Path() / "outside";
  fs::create_directories(outside);
  root_.WriteFile("outside/x.wav", Wav(Message(400, 10)));
  fs::create_symlink(outside / "x.wav", Messages() / "link.wav");
  fs::create_directory_symlink(outside, Messages() / "dir");
  root_.WriteFile("VLManager/Messages/wide.wav", Wav(Message(800, 10), 16));
  root_.WriteFile("VLManager/Messages/stereo.wav", Wav(Message(800, 10), 8, 2));
  root_.WriteFile("VLManager/Messages/fast.wav", Wav(Message(800, 10), 8, 1, 16000));
  root_.WriteFile("VLManager/Messages/big.wav", Wav(Bytes(kMaxMessageFileSize, 10)));
  root_.WriteFile("VLManager/Messages/ok.wav", Wav(Message(400, 10)));
  ASSERT_EQ(mkfifo((Messages() / "pipe.wav").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    std::string reason;
  } cases[] = {
      {outside / "x.wav", "вне папки"},
      {Messages() / ".." / ".." / "outside" / "x.wav", "вне папки"},
      {Messages() / "link.wav", "вне папки"},
      {Messages() / "dir" / "x.wav", "вне папки"},
      {Messages() / "missing.wav", "нет файла"},
      {"Messages/ok.wav", "путь не полный"},
      {Messages(), "вне папки"},
      {Messages() / "pipe.wav", "не обычный файл"},
      {Messages() / "wide.wav", "не 8 бит моно 8000 Гц"},
      {Messages() / "stereo.wav", "не 8 бит моно 8000 Гц"},
      {Messages() / "fast.wav", "не 8 бит моно 8000 Гц"},
      {Messages() / "big.wav", "больше 16 МБ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    SetMessage(kSerial, 5, c.path, 0);
    std::string refused;
    EXPECT_FALSE(LoadLineMessage(root_.ManagerDir() / (std::string(kSerial) + "Line5"), Messages(), refused));
    EXPECT_NE(refused.find(c.reason), std::string::npos) << refused;
  }
  // A 16-bit WAV in a call: logged once, nothing sent.
  SetMessage(kSerial, 5, Messages() / "wide.wav", 0);
  QT4 qt4(context_, kSerial, true, "");
  UsbFrames usb;
  qt4.SetUsbWriter(usb.Writer());
  for (std::int64_t j = 0; j < 1000; ++j) {
    clock_.Advance(5ms);
    qt4.Frame(Frame(j, {0, -1, -1, -1}));
    qt4.VoiceOutput();
  }
  ASSERT_TRUE(qt4.InCall(0));
  EXPECT_TRUE(usb.frames.empty());
  EXPECT_EQ(LogCount("Сообщение линии 1 не воспроизводится: не 8 бит моно 8000 Гц"), 1u);

  // No message file: no message and no reason; a good one loads.
  std::string refused;
  EXPECT_FALSE(LoadLineMessage(root_.ManagerDir() / "none", Messages(), refused));
  EXPECT_EQ(refused, "");
  SetMessage(kSerial, 5, Messages() / "ok.wav", 7);
  auto ok = LoadLineMessage(root_.ManagerDir() / (std::string(kSerial) + "Line5"), Messages(), refused);
  ASSERT_TRUE(ok) << refused;
  EXPECT_EQ(ok->samples, Message(400, 10));
  EXPECT_EQ(ok->delaySeconds, 7);
}

}  // namespace
}  // namespace vl::test
