// Voice messages of a QT4 recorder's lines. Each line may have a message for an answered
// incoming call (its file `<serial>Line<n>`, n = line) and one for its other calls (n = line + 4):
// a WAV file in the messages folder that plays once per call, a set number of seconds after the
// line became active. After every frame it takes in, the QT4 builds one voice frame of 40
// samples for each of its four lines: 169 bytes on USB, a 162-byte datagram to a network device.
// The frame counter is one for every QT4 of the service.
//
// A message plays only from a regular file inside the messages folder (links resolved), 8-bit
// PCM mono at 8000 Hz and at most 16 MiB; any other plays nothing, with a log line.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/platform/Clock.h"
#include "service/RenFileThread.h"
#include "service/VoiceSenders.h"

namespace vl {

inline constexpr std::size_t kUsbVoiceFrameSize = 169;
inline constexpr std::uint64_t kMaxMessageFileSize = 16 * 1024 * 1024;

struct MessageAudio {
  std::vector<std::uint8_t> samples;
  std::uint8_t delaySeconds = 0;
};

// The message a message file names. nullopt when there is none: `refused` is empty when the
// message file is missing (no message set), else the reason it plays nothing.
std::optional<MessageAudio> LoadLineMessage(const std::filesystem::path& messageFile,
                                            const std::filesystem::path& messagesFolder, std::string& refused);

class Qt4Voice {
 public:
  static constexpr int kLines = 4;
  static constexpr std::size_t kSamples = 40;

  using UsbWriter = std::function<void(std::span<const std::uint8_t>)>;

  Qt4Voice(std::filesystem::path managerFolder, std::string serial, LogSink log, Clock& clock,
           std::atomic<std::uint8_t>& counter);

  // Where the frames go: the USB device, or a network device's sender.
  void SetUsbWriter(UsbWriter writer) { usb_ = std::move(writer); }
  void SetSender(SendWavToQT4* sender) { sender_ = sender; }

  // The line became active: its message's delay counts from now.
  void LineActive(int line);
  // The line's call is over: its message is dropped.
  void LineReleased(int line);

  struct LineCall {
    bool inCall = false;    // a recording of the line is open
    bool incoming = false;  // an answered incoming call (else outgoing or continuous)
  };
  // One voice frame when one is due.
  void Output(const std::array<LineCall, kLines>& calls);

 private:
  struct Line {
    bool loaded = false;
    MessageAudio message;
    std::size_t pos = 0;
    std::chrono::milliseconds activeAt{0};
  };
  void Load(int line, bool incoming);
  bool HasLeft(const Line& l) const { return l.pos + kSamples <= l.message.samples.size(); }

  std::filesystem::path managerFolder_;
  std::filesystem::path messagesFolder_;
  std::string serial_;
  LogSink log_;
  Clock& clock_;
  std::atomic<std::uint8_t>& counter_;
  UsbWriter usb_;
  SendWavToQT4* sender_ = nullptr;
  std::array<Line, kLines> lines_;
  bool idle_ = true;  // no frame was due last time
  std::array<std::uint8_t, kUsbVoiceFrameSize> frame_{};
};

}  // namespace vl
