// A digital-line recorder (QB, QBX, QC, QCX) played from a scenario (DigitalScenario.h): sent in
// real time at the family's rate from the host's first read, or as fast as the host reads.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "tools/recorder-emulator/DigitalStreamGenerator.h"
#include "tools/recorder-emulator/Pacer.h"
#include "tools/recorder-emulator/StreamSource.h"

namespace vl::emu {

// The framing a serial's family sends: QB and QBX ("KORVID_QB"), QC and QCX ("KORVID_QC").
std::optional<DigitalFraming> DigitalFramingOf(std::string_view serial);

std::unique_ptr<DigitalStreamGenerator> MakeDigitalGenerator(DigitalFraming framing, std::string_view scenarioText,
                                                             std::string& error);

class DigitalScenarioSource : public StreamSource {
 public:
  static std::unique_ptr<DigitalScenarioSource> Create(DigitalFraming framing, std::string_view scenarioText,
                                                       bool realTime, std::string& error);
  bool Produce(std::size_t maxBytes, std::vector<std::uint8_t>& out) override;

 private:
  DigitalScenarioSource(std::unique_ptr<DigitalStreamGenerator> generator, bool realTime);
  std::unique_ptr<DigitalStreamGenerator> generator_;
  std::unique_ptr<Pacer> pacer_;  // null: as fast as the host reads
  bool started_ = false;
};

}  // namespace vl::emu
