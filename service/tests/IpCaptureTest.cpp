// The packet capture of the real main form on crafted capture files ($VOCALON_PCAP_FILES) and
// on frames handed to its walk: a QMS recorder registered at start announces itself, a call is
// signalled by SIP, MGCP or H.225.0 and its audio forwarded as RTP; the recording and the IP
// call data it leaves, decoded by independent decoders.
#include <cstdlib>

#include "common/IpCallRecord.h"
#include "common/WavHeader.h"
#include "service/tests/DigitalFixture.h"
#include "tests/support/BuildTree.h"
#include "tests/support/IpCallFrames.h"
#include "tests/support/RoadTools.h"
#include "tests/support/Signalling.h"

namespace vl::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kQms = "KORVID_QMS00007";

class IpCapture : public FormFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteDeviceField(root_.ManagerDir() / "QMS", DeviceFileKind::Qms, 0, kSerialOffset,
                                 EncodeSerialField(kQms)));
    // Its stored configuration: its hardware address, transfer mode 2 (Ethernet).
    std::string config(64, '\0');
    for (std::size_t i = 0; i < 6; ++i) config[i] = static_cast<char>(peers_.recorder.mac[i]);
    config[20] = 2;
    root_.WriteFile("VLManager/" + std::string(kQms), config);
    root_.WriteFile("VLManager/ipext.txt", "10.0.0.5 101\r\n");
  }
  void TearDown() override {
    FormFixture::TearDown();
    unsetenv(kPcapFilesVariable);
  }

  // Starts the form on a capture file of frames and waits until it is read.
  void Capture(const std::vector<FrameBytes>& frames) {
    const fs::path file = root_.Path() / "calls.pcap";
    WriteCaptureFile(file, frames);
    setenv(kPcapFilesVariable, file.c_str(), 1);
    StartForm();
    ASSERT_TRUE(WaitUntil([&] { return form_->ActiveSniffer() && form_->ActiveSniffer()->AllEnded(); }));
  }
  // Silence past the closing time: the closer finishes every channel.
  std::vector<fs::path> CloseChannels(std::size_t expected = 1) {
    clock_.Advance(IpCalls::kSilence + 1ms);
    EXPECT_TRUE(WaitUntil([&] { return form_->IpCallChannels->IpChannels().empty(); }));
    EXPECT_TRUE(WaitUntil([&] { return Recordings('0').size() == expected; }));
    return Recordings('0');
  }

  struct Stereo {
    std::uint16_t tag = 0;
    FrameBytes left, right;
  };
  static Stereo Channels(const fs::path& file) {
    std::string s = ReadAll(file);
    FrameBytes bytes(s.begin(), s.end());
    auto header = ParseRecordingHeader(bytes);
    EXPECT_TRUE(header) << file;
    if (!header) return {};
    EXPECT_EQ(header->dataSize + header->headerSize, bytes.size());
    Stereo out{header->format.formatTag, {}, {}};
    for (std::size_t i = header->headerSize; i + 1 < bytes.size(); i += 2) {
      out.left.push_back(bytes[i]);
      out.right.push_back(bytes[i + 1]);
    }
    return out;
  }
  std::optional<IpCallRecord> CallData(const fs::path& folder, int counter = 0) {
    std::string bytes = ReadAll(folder / *IpCallFileName(counter));
    return ParseIpCallRecord(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }

  IpCallPeers peers_;
};

struct Signalled {
  const char* name;
  std::uint8_t payloadType;
  bool flag;
};

class IpCallsOfEachSignalling : public IpCapture, public ::testing::WithParamInterface<Signalled> {};

// 1.2 s in both directions, one tone each way, after the recorder's hello and the signalling;
// a BYE (SIP) and silence end it.
TEST_P(IpCallsOfEachSignalling, RecordTheCallAndWriteItsNumbers) {
  const Signalled s = GetParam();
  std::vector<FrameBytes> frames = RecorderHello(peers_);
  Station phone = peers_.phone, pbx = peers_.pbx;
  const std::string kind = s.name;
  if (kind == "SIP") {
    phone.port = pbx.port = 5060;
    frames.push_back(UdpFrame(phone, pbx, ToBytes(SipInvite("101", "202", peers_.phone.port))));
  } else if (kind == "MGCP") {
    Station agent = pbx, gateway = phone;
    agent.port = 2727;
    gateway.port = 2427;
    frames.push_back(UdpFrame(agent, gateway, ToBytes(MgcpRing("202")), AddressTrailer(agent.ip, gateway.ip)));
  } else {
    phone.port = 1720;
    pbx.port = 1720;
    // The data handed over begins 12 bytes into the TCP header.
    const FrameBytes setup = H225Setup("101", "202", peers_.phone.ip, {peers_.phone.port});
    frames.push_back(TcpFrame(phone, pbx, std::span(setup).subspan(12), AddressTrailer(phone.ip, pbx.ip)));
  }
  const std::size_t samples = 9600;
  const FrameBytes sent0 = Encode(s.payloadType, Tone(1000, samples)), sent1 = Encode(s.payloadType, Tone(440, samples));
  const std::size_t packet = s.payloadType == 18 ? 20 : 160;
  auto calls = Interleave(RtpStream(peers_, peers_.phone, peers_.pbx, s.payloadType, sent0, packet),
                          RtpStream(peers_, peers_.pbx, peers_.phone, s.payloadType, sent1, packet));
  frames.insert(frames.end(), calls.begin(), calls.end());
  if (kind == "SIP") frames.push_back(UdpFrame(pbx, phone, ToBytes(SipBye("202", "101"))));

  Capture(frames);
  // The recorder was found and its datagrams watched.
  auto endpoints = form_->Net.Endpoints();
  ASSERT_EQ(endpoints.size(), 1u);
  EXPECT_EQ(endpoints[0].Address, peers_.recorder.ip);
  EXPECT_TRUE(fs::exists(root_.ManagerDir() / ("mon" + std::string(kQms))));
  ASSERT_EQ(form_->IpCallChannels->IpChannels().size(), 1u);

  auto finished = CloseChannels();
  ASSERT_EQ(finished.size(), 1u);
  const std::string name = finished[0].filename().string();
  EXPECT_TRUE(name.ends_with(" KORVID_QMS00007 - 1.wav")) << name;
  Stereo wav = Channels(finished[0]);
  EXPECT_EQ(wav.tag, s.payloadType == 8 ? kTagAlaw : s.payloadType == 0 ? kTagMulaw : kTagG729);
  // A whole second, then the last 0.2 s of each direction written at the close.
  EXPECT_EQ(wav.left, sent0);
  EXPECT_EQ(wav.right, sent1);
  auto left = Decode(s.payloadType, wav.left), right = Decode(s.payloadType, wav.right);
  EXPECT_GT(ToneShare(left, 1000), 0.8);
  EXPECT_LT(ToneShare(left, 440), 0.05);
  EXPECT_GT(ToneShare(right, 440), 0.8);

  const IpCallRecord expected{name.substr(1, 19), kQms, 1, "101", "202", s.flag};
  EXPECT_EQ(CallData(root_.ServiceDir()), expected);
  EXPECT_EQ(CallData(root_.ServerDir()), expected);
  EXPECT_FALSE(fs::exists(root_.ServiceDir() / "ipcalldatas1"));
  if (kind == "SIP") {
    EXPECT_TRUE(form_->IpCallChannels->Numbers().empty());  // the BYE ended it
  }
}

INSTANTIATE_TEST_SUITE_P(, IpCallsOfEachSignalling,
                         ::testing::Values(Signalled{"SIP", 8, false}, Signalled{"MGCP", 0, true},
                                           Signalled{"H225", 18, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The walk of frames handed to it one by one, the capture reading an empty file.
class IpWalk : public IpCapture {
 protected:
  void SetUp() override {
    IpCapture::SetUp();
    Capture(RecorderHello(peers_));
  }
  // Closes the one call and reads its finished recording.
  Stereo TheRecording() {
    auto finished = CloseChannels();
    EXPECT_EQ(finished.size(), 1u);
    return finished.empty() ? Stereo{} : Channels(finished[0]);
  }
  void Walk(const std::vector<FrameBytes>& frames) {
    for (const auto& f : frames) form_->Packets()->HandlePacket(f);
  }
  // One direction's RTP frame with the given header fields.
  FrameBytes Frame(const RtpHeader& h, const FrameBytes& audio, bool reverse = false) {
    const Station& from = reverse ? peers_.pbx : peers_.phone;
    const Station& to = reverse ? peers_.phone : peers_.pbx;
    Station sender = peers_.recorder;
    sender.port = from.port;
    return UdpFrame(sender, to, RtpPacket(h, audio), AddressTrailer(from.ip, to.ip));
  }
};

TEST_F(IpWalk, RtpAsPhonesSendItIsRecordedAndLyingFramesEndOnlyThemselves) {
  const FrameBytes audio0 = Encode(8, Tone(1000, 8000)), audio1 = Encode(8, Tone(440, 8000));
  std::vector<FrameBytes> frames;
  std::vector<FrameBytes> lying;
  for (std::size_t at = 0; at < 8000; at += 160) {
    RtpHeader h;
    h.marker = at % 1600 == 0;           // the first packet of each talkspurt
    h.csrc = {0x01020304, 0x05060708};  // mixed by a conference bridge
    if (at % 320 == 0) h.extension = {0xAABBCCDD};
    const FrameBytes a0(audio0.begin() + static_cast<std::ptrdiff_t>(at), audio0.begin() + static_cast<std::ptrdiff_t>(at + 160));
    const FrameBytes a1(audio1.begin() + static_cast<std::ptrdiff_t>(at), audio1.begin() + static_cast<std::ptrdiff_t>(at + 160));
    frames.push_back(Frame(h, a0));
    frames.push_back(Frame(h, a1, true));
    // Every cut of the first frame, in the header, the audio or the address trailer.
    if (at == 0)
      for (std::size_t n = 0; n < frames[0].size(); ++n) lying.emplace_back(frames[0].begin(), frames[0].begin() + static_cast<std::ptrdiff_t>(n));
  }
  // Lengths that lie: a UDP length below its header, past the capture; CSRC and extension
  // lengths past the packet; padding longer than the packet.
  auto lie = [&](auto change) {
    FrameBytes f = frames[2];
    change(f);
    lying.push_back(f);
  };
  lie([](FrameBytes& f) { f[38] = 0, f[39] = 7; });
  lie([](FrameBytes& f) { f[38] = 0, f[39] = 19; });
  lie([](FrameBytes& f) { f[38] = 0xFF, f[39] = 0xFF; });
  lie([](FrameBytes& f) { f[42] = 0x8F, f[39] = 8 + 50; });
  lie([](FrameBytes& f) { f[42] = 0x92, f[62 + 2] = 0xFF, f[62 + 3] = 0xFF; });
  lie([](FrameBytes& f) { f[42] |= 0x20, f[42 + 180 - 1] = 0xFF; });
  Walk(lying);
  EXPECT_TRUE(form_->IpCallChannels->IpChannels().empty());
  Walk(frames);
  auto wav = TheRecording();
  EXPECT_EQ(wav.left, audio0);
  EXPECT_EQ(wav.right, audio1);
}

TEST_F(IpWalk, AChannelKeepsItsFirstCodecAndANewCallStartsEmpty) {
  const FrameBytes alaw = Encode(8, Tone(1000, 4000)), ulaw = Encode(0, Tone(1000, 8000));
  RtpHeader a, u;
  u.payloadType = 0;
  std::vector<FrameBytes> frames;
  for (std::size_t at = 0; at < 4000; at += 160) {
    const FrameBytes part(alaw.begin() + static_cast<std::ptrdiff_t>(at), alaw.begin() + static_cast<std::ptrdiff_t>(at + 160));
    frames.push_back(Frame(a, part));
    frames.push_back(Frame(a, part, true));
  }
  // The codec changes mid-call, 50 packets of a full 160 bytes each: ignored, nothing overflows.
  for (std::size_t at = 0; at < 8000; at += 160)
    frames.push_back(Frame(u, FrameBytes(ulaw.begin() + static_cast<std::ptrdiff_t>(at), ulaw.begin() + static_cast<std::ptrdiff_t>(at + 160))));
  Walk(frames);
  auto first = CloseChannels();
  ASSERT_EQ(first.size(), 1u);
  auto wav = Channels(first[0]);
  EXPECT_EQ(wav.tag, kTagAlaw);
  EXPECT_EQ(wav.left, alaw);
  EXPECT_EQ(wav.right, alaw);

  // The next call on the same ports takes channel 0 again and holds only its own audio.
  fs::rename(first[0], root_.Path() / "first.wav");
  Walk({Frame(u, FrameBytes(160, 0x55)), Frame(u, FrameBytes(160, 0x66), true)});
  wav = TheRecording();
  ASSERT_EQ(Recordings('0', "1").size(), 1u);
  EXPECT_EQ(wav.tag, kTagMulaw);
  EXPECT_EQ(wav.left, FrameBytes(160, 0x55));
  EXPECT_EQ(wav.right, FrameBytes(160, 0x66));
}

TEST_F(IpWalk, OneWayAudioKeepsItsChannelOpenUntilThreeSecondsWithoutAnyPacket) {
  RtpHeader h;
  // 2.5 s from one side only, as on hold, with the time passing as it arrives.
  for (int tenth = 0; tenth < 25; ++tenth) {
    std::vector<FrameBytes> frames;
    for (int p = 0; p < 5; ++p) frames.push_back(Frame(h, FrameBytes(160, static_cast<std::uint8_t>(tenth))));
    Walk(frames);
    clock_.Advance(100ms);
  }
  clock_.Advance(2900ms);
  form_->IpCallChannels->CloseSilent();
  ASSERT_EQ(form_->IpCallChannels->IpChannels().size(), 1u);
  auto wav = TheRecording();
  // The first second waited for the other side, the second was dropped meanwhile, the last
  // half second was collecting: the two written at the close, the silent side padded.
  FrameBytes expected;
  for (int tenth : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 20, 21, 22, 23, 24}) expected.insert(expected.end(), 800, static_cast<std::uint8_t>(tenth));
  EXPECT_EQ(wav.left, expected);
  EXPECT_EQ(wav.right, FrameBytes(expected.size(), 0xD5));
}

TEST_F(IpWalk, FortyCallsAtOnceAndTheFortyFirstIsLeftOutWithOneLogLine) {
  RtpHeader h;
  std::vector<FrameBytes> frames;
  for (int call = 0; call < 41; ++call)
    for (int twice = 0; twice < 2; ++twice) {
      Station sender = peers_.recorder, to = peers_.pbx;
      sender.port = static_cast<std::uint16_t>(20000 + call);
      frames.push_back(UdpFrame(sender, to, RtpPacket(h, FrameBytes(160, static_cast<std::uint8_t>(call))),
                                AddressTrailer(peers_.phone.ip, peers_.pbx.ip)));
    }
  Walk(frames);
  auto channels = form_->IpCallChannels->IpChannels();
  ASSERT_EQ(channels.size(), 40u);
  EXPECT_EQ(channels.back().channel, 39);
  EXPECT_EQ(channels.back().PortA, 20039);
  const std::string log = ReadAll(root_.ManagerDir() / "VLService.log");
  std::size_t said = 0;
  for (std::size_t at = 0; (at = log.find("Все 40 каналов", at)) != std::string::npos; ++at) ++said;
  EXPECT_EQ(said, 1u);
  auto finished = CloseChannels(40);
  ASSERT_EQ(finished.size(), 40u);
  auto last = std::find_if(finished.begin(), finished.end(), [](const fs::path& p) { return p.string().ends_with(" - 40.wav"); });
  ASSERT_NE(last, finished.end());
  EXPECT_EQ(Channels(*last).left, FrameBytes(320, 39));
}

TEST_F(IpWalk, AudioFromNoRegisteredRecorderLeavesNoFileAndNoCallData) {
  Station phone = peers_.phone, pbx = peers_.pbx;
  phone.port = pbx.port = 5060;
  Walk({UdpFrame(phone, pbx, ToBytes(SipInvite("101", "202", peers_.phone.port)))});
  std::vector<FrameBytes> frames;
  RtpHeader h;
  Station stranger = peers_.phone;  // sends its own RTP, no recorder in between
  for (int i = 0; i < 60; ++i) {
    frames.push_back(UdpFrame(stranger, peers_.pbx, RtpPacket(h, FrameBytes(160, 1)), AddressTrailer(phone.ip, pbx.ip)));
    frames.push_back(UdpFrame(peers_.pbx, stranger, RtpPacket(h, FrameBytes(160, 2)), AddressTrailer(pbx.ip, phone.ip)));
  }
  Walk(frames);
  EXPECT_EQ(form_->IpCallChannels->IpChannels().size(), 1u);
  clock_.Advance(IpCalls::kSilence + 1ms);
  ASSERT_TRUE(WaitUntil([&] { return form_->IpCallChannels->IpChannels().empty(); }));
  EXPECT_TRUE(Recordings('0').empty());
  EXPECT_TRUE(Recordings('3').empty());
  EXPECT_FALSE(fs::exists(root_.ServiceDir() / "ipcalldatas0"));
}

TEST_F(IpWalk, AnnouncementsPlaceTheRecorderAndOnlyTheRightPortsReachTheParsers) {
  // Another prefix, or the right prefix with another family byte: nothing moves.
  Mac other = peers_.recorder.mac;
  other[0] = 0x00;
  Walk({ArpAnnounce(other, {10, 0, 0, 99}), ArpAnnounce(MakerHardwareAddress(0x11, 7), {10, 0, 0, 98})});
  EXPECT_EQ(form_->Net.Endpoints()[0].Address, peers_.recorder.ip);
  // The QMS family byte and the number 0 7, whatever else: the endpoint moves.
  Walk({ArpAnnounce(MakerHardwareAddress(kQmsFamilyByte, 7), {10, 0, 0, 77})});
  EXPECT_EQ(form_->Net.Endpoints()[0].Address, (Ip4{10, 0, 0, 77}));

  // MGCP only between 2427 and 2727; nothing of 54 bytes or fewer goes to a parser.
  Station a = peers_.pbx, b = peers_.phone;
  a.port = b.port = 2427;
  Walk({UdpFrame(a, b, ToBytes(MgcpRing("202")), AddressTrailer(a.ip, b.ip))});
  a.port = b.port = 5060;
  FrameBytes tiny = UdpFrame(a, b, ToBytes("INVITE sip:"));
  ASSERT_EQ(tiny.size(), 53u);
  Walk({tiny});
  EXPECT_TRUE(form_->IpCallChannels->Numbers().empty());
}

TEST_F(IpWalk, AtStopTheCaptureEndsFirstAndEveryCallKeepsAllItsAudio) {
  const FrameBytes sent0 = Encode(8, Tone(1000, 12000)), sent1 = Encode(8, Tone(440, 12000));
  Walk(Interleave(RtpStream(peers_, peers_.phone, peers_.pbx, 8, sent0, 160),
                  RtpStream(peers_, peers_.pbx, peers_.phone, 8, sent1, 160)));
  ASSERT_EQ(Recordings('3').size(), 1u);
  form_->FormDestroy();
  EXPECT_EQ(form_->ActiveSniffer(), nullptr);
  auto finished = Recordings('0');
  ASSERT_EQ(finished.size(), 1u);
  auto wav = Channels(finished[0]);
  EXPECT_EQ(wav.left, sent0);
  EXPECT_EQ(wav.right, sent1);
}

TEST_F(IpWalk, QmsUsbFramesOfASipCallGiveItsAudioAndCallDataAndItsByeEndsIt) {
  const std::string usb = "KORVID_QMS00009";
  Station phone = peers_.phone, pbx = peers_.pbx;
  phone.port = pbx.port = 5060;
  const FrameBytes sent0 = Encode(8, Tone(1000, 9600)), sent1 = Encode(8, Tone(440, 9600));
  std::vector<FrameBytes> frames{UdpFrame(phone, pbx, ToBytes(SipInvite("101", "202", peers_.phone.port)))};
  auto audio = Interleave(RtpStream(peers_, peers_.phone, peers_.pbx, 8, sent0, 160),
                          RtpStream(peers_, peers_.pbx, peers_.phone, 8, sent1, 160));
  // Voice whose UDP checksum happens to read 5060, 5061 and 5062: still voice.
  for (std::size_t i = 0; i < 3; ++i) audio[i][40] = 0x13, audio[i][41] = static_cast<std::uint8_t>(0xC4 + i);
  frames.insert(frames.end(), audio.begin(), audio.end());
  frames.push_back(UdpFrame(pbx, phone, ToBytes(SipBye("202", "101"))));
  for (const auto& f : frames) form_->Packets()->ParseQMSFrame(QmsUsbFrame(f), usb);
  EXPECT_TRUE(form_->IpCallChannels->Numbers().empty());  // the BYE was read whole

  auto finished = CloseChannels();
  ASSERT_EQ(finished.size(), 1u);
  const std::string name = finished[0].filename().string();
  EXPECT_TRUE(name.ends_with(" KORVID_QMS00009 - 1.wav")) << name;
  auto wav = Channels(finished[0]);
  EXPECT_EQ(wav.left, sent0);
  EXPECT_EQ(wav.right, sent1);
  const IpCallRecord expected{name.substr(1, 19), usb, 1, "101", "202", false};
  EXPECT_EQ(CallData(root_.ServiceDir()), expected);
  EXPECT_EQ(CallData(root_.ServerDir()), expected);
}

TEST_F(IpWalk, AQmsUsbVoiceFrameIsReadByItsWholeUdpLength) {
  // 5040 bytes of audio in one datagram: its UDP length, 5060, reads as SIP to the old test.
  const FrameBytes sent = Encode(0, Tone(1000, 5040));
  RtpHeader h;
  h.payloadType = 0;
  FrameBytes one = Frame(h, sent), other = Frame(h, sent, true);
  ASSERT_EQ((one[38] << 8) | one[39], 5060);
  form_->Packets()->ParseQMSFrame(QmsUsbFrame(one), kQms);
  form_->Packets()->ParseQMSFrame(QmsUsbFrame(other), kQms);
  // A frame whose UDP length claims more than it carries, or whose low byte alone would fit.
  FrameBytes lying = QmsUsbFrame(one);
  lying.resize(lying.size() - 9);
  form_->Packets()->ParseQMSFrame(lying, kQms);
  auto wav = TheRecording();
  EXPECT_EQ(wav.left, sent);
  EXPECT_EQ(wav.right, sent);
}

TEST_F(IpWalk, AFrameSeenOnItsWayToAQt4ReleasesItsVoiceSender) {
  auto& senders = form_->Context().shared->voiceSenders;
  senders.SetPorts({.local = 0, .device = 5522});  // any free local port
  auto& sender = senders.Add("127.0.0.1", {});
  sender.Queue(std::array<std::uint8_t, kNetVoiceFrameSize>{});
  EXPECT_FALSE(sender.IsReady());
  Station qt4{{0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x0F}, {127, 0, 0, 1}, 5522};
  form_->Packets()->HandlePacket(UdpFrame(peers_.pbx, qt4, FrameBytes(kNetVoiceFrameSize, 0xD5)));
  EXPECT_TRUE(WaitUntil([&]() -> bool { return sender.IsReady(); }));
}

// The fuzzer's corpus of frames, each whole, cut at every length and with every byte of its
// length fields changed: the walk takes what fits and leaves the rest.
TEST_F(IpWalk, EveryFrameOfTheCorpusCutAndBentEndsOnlyItsOwnHandling) {
  const fs::path corpus = SourceDir() / "tests/fuzz/corpus/handle_packet";
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(corpus)) {
    std::string s = ReadAll(e.path());
    const FrameBytes frame(s.begin(), s.end());
    ++files;
    for (std::size_t n = 0; n <= frame.size(); ++n) {
      form_->Packets()->HandlePacket(std::span(frame).first(n));
      form_->Packets()->ParseQMSFrame(QmsUsbFrame(std::span(frame).first(n)), kQms);
    }
    for (std::size_t at : {16, 17, 38, 39, 42, 43, 54, 55, 56, 57}) {
      if (at >= frame.size()) continue;
      for (int value : {0x00, 0x07, 0x13, 0x80, 0x9F, 0xFF}) {
        FrameBytes bent = frame;
        bent[at] = static_cast<std::uint8_t>(value);
        form_->Packets()->HandlePacket(bent);
        form_->Packets()->ParseQMSFrame(QmsUsbFrame(bent), kQms);
      }
    }
  }
  EXPECT_GE(files, 10u);
  clock_.Advance(IpCalls::kSilence + 1ms);
  EXPECT_TRUE(WaitUntil([&] { return form_->IpCallChannels->IpChannels().empty(); }));
}

}  // namespace
}  // namespace vl::test
