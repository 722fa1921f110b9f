// A QT4 recorder played from a QT scenario (QtScenario.h), in real time from the host's first
// read: every 5 ms one frame of 40 samples of each line (an inactive line sends zeros), 160
// bytes in groups of four (byte k for line k + 1), then the end mark 0A FF 0A FF 0A. Samples
// never reach 0xFF, so the mark is the only one in the stream.
//
// It answers the configuration exchange as the QT4 dialect says (ConfigResponder.h), each
// answer after the frame in progress. Two device lines the QT scenario does not have set that
// up, whatever their time:
//   0 - config <64 hex digits>      the 32 configuration bytes it has until a write
//   0 - answers all|queries|none
// The voice frames the host writes (169 bytes: 06 05 04 03 02 01 "V", counter, line mask, 40
// groups of four samples) pass the responder by; the source keeps the last of them, each with
// the number of stream frames due when it came.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/recorder-emulator/ConfigResponder.h"
#include "tools/recorder-emulator/QtStreamGenerator.h"
#include "tools/recorder-emulator/StreamSource.h"

namespace vl::emu {

class Qt4ScenarioSource : public StreamSource {
 public:
  static constexpr int kFrameSamples = 40;
  static constexpr std::chrono::microseconds kFrameTime{5000};
  static constexpr std::array<std::uint8_t, 5> kFrameEnd = {0x0A, 0xFF, 0x0A, 0xFF, 0x0A};

  // realTime false: as fast as the host reads (tests of the stream itself).
  static std::unique_ptr<Qt4ScenarioSource> Create(std::string_view scenarioText, bool realTime, std::string& error);

  bool Produce(std::size_t maxBytes, std::vector<std::uint8_t>& out) override;
  void HostWrote(std::span<const std::uint8_t> bytes) override;

  // Appends the bytes of frame j.
  void AppendFrame(std::int64_t j, std::vector<std::uint8_t>& out);

  static constexpr std::size_t kVoiceFrameSize = 169;
  static constexpr std::size_t kKeptVoiceFrames = 60000;  // five minutes of messages
  struct VoiceFrame {
    std::array<std::uint8_t, kVoiceFrameSize> bytes;
    std::int64_t streamFrame;  // stream frames due (real time) or sent when it came
    // Line k's 40 samples (0..3).
    std::array<std::uint8_t, 40> Samples(int k) const {
      std::array<std::uint8_t, 40> s;
      for (int i = 0; i < 40; ++i) s[i] = bytes[9 + i * 4 + k];
      return s;
    }
  };
  // From any thread.
  std::vector<VoiceFrame> VoiceFrames() const;
  const ConfigResponder& Responder() const { return responder_; }

 private:
  Qt4ScenarioSource(std::unique_ptr<QtStreamGenerator> generator, bool realTime);
  std::int64_t DueFrames() const;
  void TakeVoiceFrames(std::span<const std::uint8_t> bytes);

  std::unique_ptr<QtStreamGenerator> generator_;
  bool realTime_;
  ConfigResponder responder_;
  std::optional<std::int64_t> frameCount_;  // frames before the unplug
  std::chrono::steady_clock::time_point start_{};
  bool started_ = false;
  std::int64_t next_ = 0;
  std::vector<std::uint8_t> pending_;
  std::size_t pendingAt_ = 0;
  std::vector<std::vector<std::uint8_t>> answers_;
  // The QT frame rendered last, per line.
  std::int64_t cachedFrame_ = -1;
  std::array<std::array<std::uint8_t, QtStreamGenerator::kFrameSamples>, 4> cache_{};
  std::array<bool, 4> cacheActive_{};
  std::vector<std::uint8_t> hostBytes_;  // what the host wrote, not yet looked at
  mutable std::mutex voiceMutex_;
  std::vector<VoiceFrame> voiceFrames_;  // guarded by voiceMutex_
};

}  // namespace vl::emu
