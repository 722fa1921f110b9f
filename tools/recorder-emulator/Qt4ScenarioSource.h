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
// The voice frames the host writes pass the responder by; the device keeps them (Received).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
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
  const ConfigResponder& Responder() const { return responder_; }

 private:
  Qt4ScenarioSource(std::unique_ptr<QtStreamGenerator> generator, bool realTime);
  std::int64_t DueFrames() const;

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
};

}  // namespace vl::emu
