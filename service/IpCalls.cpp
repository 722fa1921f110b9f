#include "service/IpCalls.h"

#include <algorithm>
#include <cstring>

#include "common/Names.h"
#include "common/WavHeader.h"
#include "common/WaveFormat.h"
#include "common/platform/File.h"
#include "service/QtLineRecording.h"

namespace vl {
namespace {

constexpr std::string_view kWho = "VLService";
constexpr std::size_t kMaxBlock = 8000;

struct Codec {
  std::uint16_t tag;
  std::size_t block;      // one second of one direction
  std::uint8_t silence;   // what pads a direction that has less
};

Codec CodecOf(std::uint8_t payloadType) {
  switch (payloadType) {
    case 18: return {kTagG729, 1000, 0x00};
    case 0: return {kTagMulaw, 8000, 0xFF};
    default: return {kTagAlaw, 8000, 0xD5};
  }
}

std::uint32_t PortPair(std::uint16_t a, std::uint16_t b) { return (std::uint32_t{a} << 16) | b; }

std::uint32_t HeaderDataSize(std::uint64_t bytes) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, 0xFFFFFFFFull - (kStereoHeaderSize - 8)));
}

}  // namespace

struct IpCalls::Channel {
  Codec codec = CodecOf(8);
  std::uint8_t payloadType = 8;
  std::array<std::vector<std::uint8_t>, 2> fill{std::vector<std::uint8_t>(kMaxBlock), std::vector<std::uint8_t>(kMaxBlock)};
  std::array<std::vector<std::uint8_t>, 2> queue{std::vector<std::uint8_t>(kMaxBlock), std::vector<std::uint8_t>(kMaxBlock)};
  std::array<std::size_t, 2> filled{};
  std::array<bool, 2> queued{};
  std::vector<std::uint8_t> stereo = std::vector<std::uint8_t>(2 * kMaxBlock);
  std::uint64_t dataBytes = 0;
  std::string serial;
  VoicePacket last;  // header fields of the latest packet (no audio)

  void Reset(std::uint8_t type) {
    payloadType = type;
    codec = CodecOf(type);
    filled = {};
    queued = {};
    dataBytes = 0;
    serial.clear();
    last = {};
  }
};

IpCalls::IpCalls(CaptureContext context, std::vector<pai> extensions)
    : context_(std::move(context)),
      numbers_(*context_.clock, std::move(extensions), {context_.serviceFolder, context_.serverFolder}, context_.log) {
  for (int i = 0; i < kChannels; ++i) state_.push_back(std::make_unique<Channel>());
}

IpCalls::~IpCalls() = default;

bool IpCalls::Recorded(std::uint8_t payloadType) { return payloadType == 8 || payloadType == 18 || payloadType == 0; }

void IpCalls::Sip(std::span<const std::uint8_t> data, std::span<const std::uint8_t, 6> sourceHardware) {
  MutexLock lock(ChannelsMutex);
  numbers_.ParseSip(data, sourceHardware);
}

void IpCalls::Mgcp(std::span<const std::uint8_t> data) {
  MutexLock lock(ChannelsMutex);
  numbers_.ParseMgcp(data);
}

void IpCalls::Port1720(std::span<const std::uint8_t> data) {
  MutexLock lock(ChannelsMutex);
  numbers_.ParsePort1720(data);
}

int IpCalls::FindFreeChannel() const {
  for (int i = 0; i < kChannels; ++i)
    if (std::none_of(channels_.begin(), channels_.end(), [&](const ipinfo& c) { return c.channel == i; })) return i;
  return -1;
}

void IpCalls::Open(ipinfo info, std::uint8_t payloadType) {
  // A channel starts empty with the codec of its first frame: nothing of the call before.
  state_[static_cast<std::size_t>(info.channel)]->Reset(payloadType);
  portPairs_.push_back(PortPair(info.PortA, info.PortB));
  channels_.push_back(std::move(info));
}

void IpCalls::Voice(const VoicePacket& packet, const std::string& serial, std::chrono::milliseconds now) {
  if (!Recorded(packet.payloadType)) return;
  MutexLock lock(ChannelsMutex);
  const bool byAddress = packet.sourcePort == 8000 && packet.destinationPort == 8000;
  std::size_t index = channels_.size();
  int direction = 0;
  if (byAddress) {
    for (std::size_t i = 0; i < channels_.size(); ++i) {
      const ipinfo& c = channels_[i];
      if (c.AddressA == packet.addressA && c.AddressB == packet.addressB) {
        index = i;
        direction = 0;
        break;
      }
      if (c.AddressA == packet.addressB && c.AddressB == packet.addressA) {
        index = i;
        direction = 1;
        break;
      }
    }
  } else {
    const std::uint32_t forward = PortPair(packet.sourcePort, packet.destinationPort),
                        backward = PortPair(packet.destinationPort, packet.sourcePort);
    for (std::size_t i = 0; i < portPairs_.size(); ++i) {
      if (portPairs_[i] == forward) {
        index = i;
        direction = 0;
        break;
      }
      if (portPairs_[i] == backward) {
        index = i;
        direction = 1;
        break;
      }
    }
  }
  if (index == channels_.size()) {
    const int free = FindFreeChannel();
    if (free < 0) {
      if (!saidFull_ && context_.log) context_.log(kWho, "Все 40 каналов IP-записи заняты; новый разговор не записывается");
      saidFull_ = true;
      return;
    }
    ipinfo info;
    info.channel = free;
    info.PortA = packet.sourcePort;
    info.PortB = packet.destinationPort;
    info.AddressA = packet.addressA;
    info.AddressB = packet.addressB;
    Open(std::move(info), packet.payloadType);
  }
  ipinfo& info = channels_[index];
  info.LastPacket = now;
  Channel& c = *state_[static_cast<std::size_t>(info.channel)];
  if (packet.payloadType != c.payloadType) return;  // another codec mid-call: its blocks would not fit
  if (!serial.empty()) c.serial = serial;
  c.last = packet;
  c.last.audio = {};

  const auto d = static_cast<std::size_t>(direction);
  const std::size_t block = c.codec.block;
  std::size_t at = 0;
  while (at < packet.audio.size()) {
    const std::size_t n = std::min(block - c.filled[d], packet.audio.size() - at);
    std::memcpy(c.fill[d].data() + c.filled[d], packet.audio.data() + at, n);
    c.filled[d] += n;
    at += n;
    if (c.filled[d] < block) continue;
    // A whole second waits for the other direction; while one already waits, it is dropped.
    if (!c.queued[d]) {
      std::swap(c.fill[d], c.queue[d]);
      c.queued[d] = true;
    }
    c.filled[d] = 0;
    if (c.queued[0] && c.queued[1]) {
      WriteBlock(info, c, std::span(c.queue[0]).first(block), std::span(c.queue[1]).first(block), packet);
      c.queued = {};
    }
  }
}

void IpCalls::WriteBlock(ipinfo& info, Channel& c, std::span<const std::uint8_t> first,
                         std::span<const std::uint8_t> second, const VoicePacket& packet) {
  if (info.FileName.empty()) {
    c.dataBytes = 0;
    // Audio of no registered recorder is not recorded.
    if (c.serial.empty()) return;
    std::string name = RecordingFileName(context_.clock->WallNow(), c.serial, std::to_string(info.channel + 1));
    if (name.empty()) return;
    info.FileName = (context_.managerFolder / names::kTempData / name).string();
  }
  const std::size_t n = std::max(first.size(), second.size());
  if (c.stereo.size() < 2 * n) c.stereo.resize(2 * n);
  std::uint8_t* out = c.stereo.data();
  if (first.size() == n && second.size() == n) {
    for (std::size_t i = 0; i < n; ++i) {
      out[2 * i] = first[i];
      out[2 * i + 1] = second[i];
    }
  } else {
    // The close: the side that holds less is padded with silence.
    for (std::size_t i = 0; i < n; ++i) {
      out[2 * i] = i < first.size() ? first[i] : c.codec.silence;
      out[2 * i + 1] = i < second.size() ? second[i] : c.codec.silence;
    }
  }
  c.dataBytes += 2 * n;

  const std::filesystem::path path = info.FileName;
  const std::string fileName = path.filename().string();
  if (auto record = numbers_.FindForAudio(packet.sourceHardware, packet.sourcePort, packet.destinationPort,
                                          packet.addressA, packet.addressB);
      record && numbers_.Unwritten(*record) && fileName.size() >= 36)
    numbers_.WriteIpCallData(fileName.substr(1, 19), info.channel, fileName.substr(21, 15), *record);

  std::error_code error;
  File file = File::Open(path, FileAccess::Update, error);
  if (!file) file = File::Open(path, FileAccess::Create, error);
  const std::span<const std::uint8_t> audio(c.stereo.data(), 2 * n);
  if (!file || file.WriteAt(0, BuildStereoHeader(c.codec.tag, HeaderDataSize(c.dataBytes))) || file.SeekToEnd() ||
      file.Write(audio)) {
    c.dataBytes -= 2 * n;  // lost; the header counts only what the file holds
    if (context_.log) context_.log(c.serial, "Ошибка записи файла " + info.FileName);
  }
}

void IpCalls::Close(std::size_t index) {
  ipinfo& info = channels_[index];
  Channel& c = *state_[static_cast<std::size_t>(info.channel)];
  // What each direction holds: a waiting second, then the part of the next.
  std::array<std::vector<std::uint8_t>, 2> rest;
  for (std::size_t d = 0; d < 2; ++d) {
    if (c.queued[d]) rest[d].assign(c.queue[d].begin(), c.queue[d].begin() + static_cast<std::ptrdiff_t>(c.codec.block));
    rest[d].insert(rest[d].end(), c.fill[d].begin(), c.fill[d].begin() + static_cast<std::ptrdiff_t>(c.filled[d]));
  }
  if (!rest[0].empty() || !rest[1].empty()) WriteBlock(info, c, rest[0], rest[1], c.last);
  if (!info.FileName.empty()) {
    if (context_.renamer)
      context_.renamer->Start(info.FileName);
    else
      FinishRename(std::filesystem::path(info.FileName).parent_path(),
                   std::filesystem::path(info.FileName).filename().string(), context_.log, *context_.clock);
  }
  c.Reset(c.payloadType);
  channels_.erase(channels_.begin() + static_cast<std::ptrdiff_t>(index));
  portPairs_.erase(portPairs_.begin() + static_cast<std::ptrdiff_t>(index));
  saidFull_ = false;
}

void IpCalls::CloseSilent() {
  MutexLock lock(ChannelsMutex);
  const auto now = context_.clock->Now();
  for (std::size_t i = channels_.size(); i-- > 0;)
    if (now - channels_[i].LastPacket > kSilence) Close(i);
}

void IpCalls::CloseAll() {
  MutexLock lock(ChannelsMutex);
  while (!channels_.empty()) Close(channels_.size() - 1);
}

std::vector<ipinfo> IpCalls::IpChannels() const {
  MutexLock lock(ChannelsMutex);
  return channels_;
}

std::vector<ipnumber> IpCalls::Numbers() const {
  MutexLock lock(ChannelsMutex);
  return numbers_.Records();
}

void StopQMSThread::Execute() {
  while (!Terminated()) {
    calls_.CloseSilent();
    if (WaitForTerminate(IpCalls::kSilence)) break;
  }
}

}  // namespace vl
