#include "tests/support/IpCallFrames.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}
#include <spandsp.h>

#include <cmath>

namespace vl::test {

std::vector<FrameBytes> RecorderHello(const IpCallPeers& peers, int number) {
  FrameBytes hello{'Q', 'M', 'S', '-', 0x01, static_cast<std::uint8_t>(number), 0, 0, 0, 0};
  Station from = peers.recorder, to = peers.pbx;
  from.port = 5525;
  to.port = 5525;
  return {ArpAnnounce(peers.recorder.mac, peers.recorder.ip), UdpFrame(from, to, hello)};
}

std::vector<FrameBytes> RtpStream(const IpCallPeers& peers, const Station& from, const Station& to, std::uint8_t payloadType,
                             const FrameBytes& audio, std::size_t packet, std::uint16_t firstSequence) {
  std::vector<FrameBytes> out;
  Station sender = peers.recorder, receiver = to;
  sender.port = from.port;
  const FrameBytes trailer = AddressTrailer(from.ip, to.ip);
  std::uint16_t sequence = firstSequence;
  for (std::size_t at = 0; at < audio.size(); at += packet) {
    const std::size_t n = std::min(packet, audio.size() - at);
    RtpHeader h;
    h.payloadType = payloadType;
    h.sequence = sequence++;
    h.timestamp = static_cast<std::uint32_t>(at);
    h.marker = at == 0;  // the first packet of a talkspurt
    out.push_back(UdpFrame(sender, receiver, RtpPacket(h, std::span(audio).subspan(at, n)), trailer));
  }
  return out;
}

FrameBytes QmsUsbFrame(std::span<const std::uint8_t> frame) {
  FrameBytes out(2 + (frame.size() > 34 ? frame.size() - 34 : 0));
  out[0] = 0xA5;
  out[1] = 0x5A;
  if (frame.size() > 34) std::copy(frame.begin() + 34, frame.end(), out.begin() + 2);
  return out;
}

std::vector<FrameBytes> Interleave(const std::vector<FrameBytes>& a, const std::vector<FrameBytes>& b) {
  std::vector<FrameBytes> out;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    if (i < a.size()) out.push_back(a[i]);
    if (i < b.size()) out.push_back(b[i]);
  }
  return out;
}

std::vector<std::int16_t> Tone(double frequency, std::size_t samples, double amplitude) {
  std::vector<std::int16_t> out(samples);
  for (std::size_t i = 0; i < samples; ++i)
    out[i] = static_cast<std::int16_t>(amplitude * std::sin(2 * M_PI * frequency * static_cast<double>(i) / 8000.0));
  return out;
}

FrameBytes Encode(std::uint8_t payloadType, const std::vector<std::int16_t>& samples) {
  FrameBytes out;
  if (payloadType == 18) {
    auto* encoder = initBcg729EncoderChannel(0);
    for (std::size_t at = 0; at + 80 <= samples.size(); at += 80) {
      std::uint8_t frame[10];
      std::uint8_t length = 0;
      bcg729Encoder(encoder, samples.data() + at, frame, &length);
      out.insert(out.end(), frame, frame + length);
    }
    closeBcg729EncoderChannel(encoder);
    return out;
  }
  for (auto s : samples) out.push_back(payloadType == 0 ? linear_to_ulaw(s) : linear_to_alaw(s));
  return out;
}

std::vector<std::int16_t> Decode(std::uint8_t payloadType, const FrameBytes& bytes) {
  std::vector<std::int16_t> out;
  if (payloadType == 18) {
    auto* decoder = initBcg729DecoderChannel();
    for (std::size_t at = 0; at + 10 <= bytes.size(); at += 10) {
      std::int16_t frame[80];
      bcg729Decoder(decoder, bytes.data() + at, 10, 0, 0, 0, frame);
      out.insert(out.end(), frame, frame + 80);
    }
    closeBcg729DecoderChannel(decoder);
    return out;
  }
  for (auto b : bytes) out.push_back(payloadType == 0 ? ulaw_to_linear(b) : alaw_to_linear(b));
  return out;
}

double ToneShare(const std::vector<std::int16_t>& samples, double frequency) {
  if (samples.empty()) return 0;
  const double w = 2 * M_PI * frequency / 8000.0, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0, total = 0;
  for (auto x : samples) {
    const double s0 = x + c * s1 - s2;
    s2 = s1;
    s1 = s0;
    total += static_cast<double>(x) * x;
  }
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  // A pure tone of N samples puts N/2 x its energy into the bin.
  return total > 0 ? power / (total * static_cast<double>(samples.size()) / 2) : 0;
}

}  // namespace vl::test
