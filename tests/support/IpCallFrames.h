// The frames of IP calls as the maker's network recorders forward them: a recorder announces
// itself (ARP, its "QMS-" datagram), the signalling passes on the network, and the recorder
// sends each direction's RTP with the call's two addresses behind the datagram.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/NetFrames.h"

namespace vl::test {

struct IpCallPeers {
  Station recorder{MakerHardwareAddress(kQmsFamilyByte, 7), {10, 0, 0, 50}, 0};
  Station phone{{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, {10, 0, 0, 5}, 16384};
  Station pbx{{0x00, 0x66, 0x77, 0x88, 0x99, 0xAA}, {10, 0, 0, 6}, 30000};
};

// The recorder's ARP announcement and its own datagram ("QMS-", a byte, the device number).
std::vector<FrameBytes> RecorderHello(const IpCallPeers& peers, int number = 7);

// One direction's audio as the recorder forwards it: packets of `packet` bytes from `from` to
// `to` (their ports), with the trailer (from's address, to's address).
std::vector<FrameBytes> RtpStream(const IpCallPeers& peers, const Station& from, const Station& to, std::uint8_t payloadType,
                             const FrameBytes& audio, std::size_t packet, std::uint16_t firstSequence = 1);

// What a QMS recorder sends over USB for a datagram of a captured frame: two bytes, the UDP
// datagram and the call's two addresses.
FrameBytes QmsUsbFrame(std::span<const std::uint8_t> frame);

// Two streams' frames taken turn about.
std::vector<FrameBytes> Interleave(const std::vector<FrameBytes>& a, const std::vector<FrameBytes>& b);

// Tones as telephones send them: a sine of frequency Hz at amplitude for the given samples.
std::vector<std::int16_t> Tone(double frequency, std::size_t samples, double amplitude = 8000.0);
// Encoded by spandsp (G.711) and bcg729 (G.729): payload type 8, 0 or 18.
FrameBytes Encode(std::uint8_t payloadType, const std::vector<std::int16_t>& samples);
std::vector<std::int16_t> Decode(std::uint8_t payloadType, const FrameBytes& bytes);
// The share of a signal's power at frequency (Goertzel), 0..1.
double ToneShare(const std::vector<std::int16_t>& samples, double frequency);

}  // namespace vl::test
