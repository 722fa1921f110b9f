// A QT recorder played from a scenario (QtScenario.h), sent in real time: frame k goes out once
// 32 ms x (k + 1) have passed since the host first asked, as the recorder sends what it sampled.
//
// Clips of caller ID are made here from their names, so scenario files can carry them:
//   clip mdmf:<number>   Bell 202 FSK, MDMF message with date and time and the number
//   clip sdmf:<number>   the same as an SDMF message
//   clip dtmf:<digits>   the digits as DTMF tones (80 ms on, 80 ms off)
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "tools/recorder-emulator/QtStreamGenerator.h"
#include "tools/recorder-emulator/StreamSource.h"

namespace vl::emu {

// The audio of every clip the scenario plays; false with a reason for a name it cannot make.
bool MakeCallerIdClips(const QtScenario& scenario, QtStreamGenerator::Clips& clips, std::string& error);

// The generator of a scenario text, clips made; nullptr with a reason.
std::unique_ptr<QtStreamGenerator> MakeQtGenerator(std::string_view scenarioText, std::string& error);

class QtScenarioSource : public StreamSource {
 public:
  static std::unique_ptr<QtScenarioSource> Create(std::string_view scenarioText, std::string& error);
  bool Produce(std::size_t maxBytes, std::vector<std::uint8_t>& out) override;

 private:
  explicit QtScenarioSource(std::unique_ptr<QtStreamGenerator> generator);
  std::unique_ptr<QtStreamGenerator> generator_;
  std::chrono::steady_clock::time_point start_{};
  bool started_ = false;
};

}  // namespace vl::emu
