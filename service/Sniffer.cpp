#include "service/Sniffer.h"

#include <array>
#include <cstdio>
#include <optional>

#include "common/FrameReader.h"
#include "common/MakerAddress.h"
#include "common/Names.h"
#include "common/platform/ExchangeFile.h"
#include "service/IpCalls.h"
#include "service/NetRecorders.h"
#include "service/NetworkDevices.h"
#include "service/Q7yAccess.h"
#include "service/ServiceLog.h"

namespace vl {
namespace {

constexpr std::string_view kWho = "VLService";
constexpr std::size_t kUdpAt = 34, kPayloadAt = 42, kUdpHeader = 8, kRtpHeader = 12;
constexpr std::size_t kDeviceDataAt = 44;  // audio datagrams of network QT4, QBX and QCX recorders

bool Either(std::uint16_t a, std::uint16_t b, std::uint16_t port) { return a == port || b == port; }

// The frames a QMS recorder sends over USB: two bytes, the UDP header, the payload.
constexpr std::size_t kQmsUdpAt = 2, kQmsPayloadAt = 10;

// The RTP of a UDP datagram whose header begins at udpAt (RFC 3550 5.1: version 2, a recorded
// payload type; the marker bit starts a talkspurt and is audio like the rest; CSRC entries and
// the extension are skipped, padding dropped), with the recorder's two call addresses behind
// the datagram. Nothing when a length runs past the frame.
std::optional<VoicePacket> ForwardedVoice(const FrameReader& r, std::size_t udpAt) {
  const auto sourcePort = r.Be16(udpAt), destinationPort = r.Be16(udpAt + 2), udpLength = r.Be16(udpAt + 4);
  const auto first = r.U8(udpAt + kUdpHeader), second = r.U8(udpAt + kUdpHeader + 1);
  if (!sourcePort || !destinationPort || !udpLength || !first || !second) return std::nullopt;
  if ((*first & 0xC0) != 0x80 || !IpCalls::Recorded(*second & 0x7F)) return std::nullopt;
  if (*udpLength < kUdpHeader + kRtpHeader) return std::nullopt;
  const std::size_t rtpAt = udpAt + kUdpHeader;
  std::size_t rtpLength = *udpLength - kUdpHeader;
  std::size_t header = kRtpHeader + 4 * (*first & 0x0F);
  if (*first & 0x10) {
    auto words = r.Be16(rtpAt + header + 2);
    if (!words) return std::nullopt;
    header += 4 + 4 * std::size_t{*words};
  }
  if (*first & 0x20) {
    auto padding = r.U8(rtpAt + rtpLength - 1);
    if (!padding || *padding > rtpLength) return std::nullopt;
    rtpLength -= *padding;
  }
  if (header > rtpLength) return std::nullopt;
  auto audio = r.Bytes(rtpAt + header, rtpLength - header);
  auto trailer = r.Bytes(udpAt + *udpLength, 8);
  if (!audio || !trailer) return std::nullopt;
  VoicePacket packet;
  packet.sourcePort = *sourcePort;
  packet.destinationPort = *destinationPort;
  std::copy_n(trailer->begin(), 4, packet.addressA.begin());
  std::copy_n(trailer->begin() + 4, 4, packet.addressB.begin());
  packet.payloadType = *second & 0x7F;
  packet.audio = *audio;
  return packet;
}

}  // namespace

void PacketHandler::HandlePacket(std::span<const std::uint8_t> frame, const std::shared_ptr<PacketCapture>& through) {
  MutexLock lock(PacketMutex);
  if (frame.size() <= 48 || frame.size() >= 1800) return;
  frameTime_ = targets_.clock->Now();
  const auto now = static_cast<std::int32_t>(frameTime_.count());
  FrameReader r(frame);
  if (r.Equals(12, std::string_view("\x08\x06", 2))) {
    Announcement(frame, now, through);
    return;
  }
  Walk(frame, now);
}

void PacketHandler::Announcement(std::span<const std::uint8_t> frame, std::int32_t now,
                                 const std::shared_ptr<PacketCapture>& through) {
  FrameReader r(frame);
  auto sender = r.Bytes(22, 6);
  auto address = r.Bytes(28, 4);
  if (!sender || !address) return;
  std::span<const std::uint8_t, 4> ip(address->data(), 4);
  const bool maker = IsMakerAddressOf(*sender, kQmsFamilyByte) || IsMakerAddressOf(*sender, kQ7yFamilyByte);
  if (maker || r.Equals(22, "Q7YK")) {
    targets_.net->Announced((*sender)[4], (*sender)[5], ip, now);
    if (targets_.q7y && (IsMakerAddressOf(*sender, kQ7yFamilyByte) || r.Equals(22, "Q7YK")))
      targets_.q7y->Announced(through, std::span<const std::uint8_t, 6>(sender->data(), 6), ip);
  } else if (r.Equals(22, "QC8-")) {
    targets_.net->SeenAt(ip, now);
  }
}

void PacketHandler::Walk(std::span<const std::uint8_t> frame, std::int32_t now) {
  FrameReader r(frame);
  auto source = r.Bytes(26, 4), destination = r.Bytes(30, 4);
  if (!source || !destination) return;
  std::span<const std::uint8_t, 4> from(source->data(), 4);

  // A registered recorder's frame: QT4, QBX and QCX datagrams go to their objects only.
  std::string sourceSerial;
  if (auto endpoint = targets_.net->FrameFrom(from, now)) {
    const char family = endpoint->DeviceSerial.size() > 8 ? endpoint->DeviceSerial[8] : '\0';
    if (family == 'T' || family == 'B' || family == 'C') {
      if (targets_.recorders) targets_.recorders->Feed(endpoint->DeviceSerial, r.From(kDeviceDataAt));
      return;
    }
    sourceSerial = endpoint->DeviceSerial;
  }
  if (targets_.releaseVoice) targets_.releaseVoice(std::span<const std::uint8_t, 4>(destination->data(), 4));

  const auto sourcePort = r.Be16(kUdpAt), destinationPort = r.Be16(kUdpAt + 2);
  if (!sourcePort || !destinationPort) return;
  if (r.Size() > 54) {
    const auto data = r.From(kPayloadAt);
    const std::uint16_t sp = *sourcePort, dp = *destinationPort;
    if ((sp == 2727 && dp == 2427) || (sp == 2427 && dp == 2727)) {
      targets_.calls->Mgcp(data);
      return;
    }
    if (Either(sp, dp, 5060) || Either(sp, dp, 55060)) {
      auto hardware = r.Bytes(6, 6);
      if (hardware) targets_.calls->Sip(data, std::span<const std::uint8_t, 6>(hardware->data(), 6));
      return;
    }
    if (Either(sp, dp, 1720)) {
      targets_.calls->Port1720(data);
      return;
    }
  }

  if (targets_.q7y) targets_.q7y->Answer(r);

  // The payload head: a recorder's own datagram begins with its identifier.
  auto head = r.Bytes(kPayloadAt, 6);
  if (!head) return;
  targets_.net->DatagramFrom(std::span<const std::uint8_t, 6>(head->data(), 6), from, now);
  if (++sampling_ >= 3 || firstDatagram_) {
    if (r.Equals(kPayloadAt, "QMS-")) {
      // Nobody reads it: it shows a person that the recorder's datagrams arrive.
      char digits[6];
      std::snprintf(digits, sizeof digits, "%05u", static_cast<unsigned>((*head)[5]));
      WriteExchangeFile(targets_.managerFolder / (std::string(names::kHeartbeatPrefix) + "KORVID_QMS" + digits),
                        std::string_view("\x01", 1));
    }
    sampling_ = 0;
    firstDatagram_ = false;
  }

  auto packet = ForwardedVoice(r, kUdpAt);
  auto hardware = r.Bytes(6, 6);
  if (!packet || !hardware) return;
  std::copy(hardware->begin(), hardware->end(), packet->sourceHardware.begin());
  targets_.calls->Voice(*packet, sourceSerial, frameTime_);
}

void PacketHandler::ParseQMSFrame(std::span<const std::uint8_t> frame, const std::string& serial) {
  MutexLock lock(PacketMutex);
  FrameReader r(frame);
  const auto first = r.Be16(2), second = r.Be16(4);
  if (!first || !second) return;
  static constexpr std::array<std::uint8_t, 6> kNoHardware{};
  const std::uint16_t p1 = *first, p2 = *second;
  // SIP to the ports of SIP servers, by the destination port alone; the message is the payload.
  if (p2 == 5060 || p2 == 5061 || p2 == 5062) {
    targets_.calls->Sip(r.From(kQmsPayloadAt), kNoHardware);
    return;
  }
  if (r.Size() > 40) {
    if ((p1 == 2727 && p2 == 2427) || (p1 == 2427 && p2 == 2727)) {
      targets_.calls->Mgcp(r.From(kQmsPayloadAt));
      return;
    }
    if (p1 == 5060 || p1 == 5062) {
      targets_.calls->Sip(r.From(kQmsPayloadAt), kNoHardware);
      return;
    }
    if (p1 == 1720 || p2 == 1720) {
      targets_.calls->Port1720(r.From(kQmsPayloadAt));
      return;
    }
  }
  if (auto packet = ForwardedVoice(r, kQmsUdpAt)) targets_.calls->Voice(*packet, serial, targets_.clock->Now());
}

Sniffer::Sniffer(PacketHandler& handler, LogSink log) : handler_(handler), log_(std::move(log)) {}

Sniffer::~Sniffer() {
  TerminateAndWait();
  std::vector<std::unique_ptr<SnifferThread>> threads;
  {
    MutexLock lock(threadsMutex_);
    threads.swap(threads_);
  }
  threads.clear();  // each stops and joins
}

void Sniffer::TerminatedSet() {
  MutexLock lock(threadsMutex_);
  for (auto& t : threads_) t->Terminate();
}

void Sniffer::Capture(const CaptureSource& source, std::stop_token stop) {
  std::string error;
  std::shared_ptr<PacketCapture> capture = PacketCapture::Open(source, error);
  if (!capture) {
    // No handle, no capture on it: the other sources go on.
    if (log_) log_(kWho, "Захват на " + source.name + " не открыт: " + error);
    ++ended_;
    return;
  }
  std::size_t frames = 0;
  auto end = capture->Run(
      stop,
      [&](std::span<const std::uint8_t> frame) {
        ++frames;
        handler_.HandlePacket(frame, capture);
        ++frames_;
      },
      error);
  if (end == PacketCapture::End::FileEnd && log_)
    log_(kWho, "Файл захвата " + source.name + " прочитан, кадров: " + std::to_string(frames));
  else if (end == PacketCapture::End::Failed && log_)
    log_(kWho, "Захват на " + source.name + " прерван: " + error);
  ++ended_;
}

void Sniffer::Execute() {
  std::string error;
  auto sources = ListCaptureSources(error);
  sources_ = sources.size();
  started_ = true;
  if (log_) {
    log_(kWho, "Interfaces: " + std::to_string(sources.size()));
    if (!error.empty()) log_(kWho, "Список интерфейсов не получен: " + error);
  }
  if (sources.empty()) return;
  {
    MutexLock lock(threadsMutex_);
    if (Terminated()) return;
    for (std::size_t i = 1; i < sources.size(); ++i) {
      threads_.push_back(std::make_unique<SnifferThread>(*this, sources[i]));
      threads_.back()->Resume();
    }
  }
  Capture(sources[0], StopToken());
}

}  // namespace vl
