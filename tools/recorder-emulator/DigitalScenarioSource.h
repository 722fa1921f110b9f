// A digital-line recorder (QB, QBX, QC, QCX) played from a scenario (DigitalScenario.h): sent in
// real time at the family's rate from the host's first read, or as fast as the host reads. A QBX
// or QCX (given its dialect) also answers configuration commands inside its stream.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "tools/recorder-emulator/ConfigResponder.h"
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
  // dialect: how the recorder takes configuration; null for one that takes none (its scenario
  // may then set none).
  static std::unique_ptr<DigitalScenarioSource> Create(DigitalFraming framing, std::string_view scenarioText,
                                                       bool realTime, std::string& error,
                                                       const ConfigDialect* dialect = nullptr);
  // The same for a serial: its framing and its dialect.
  static std::unique_ptr<DigitalScenarioSource> Create(std::string_view serial, std::string_view scenarioText,
                                                       bool realTime, std::string& error);
  bool Produce(std::size_t maxBytes, std::vector<std::uint8_t>& out) override;
  void HostWrote(std::span<const std::uint8_t> bytes) override;

 private:
  DigitalScenarioSource(std::unique_ptr<DigitalStreamGenerator> generator, bool realTime);
  std::unique_ptr<DigitalStreamGenerator> generator_;
  std::unique_ptr<Pacer> pacer_;  // null: as fast as the host reads
  bool started_ = false;
  std::unique_ptr<ConfigResponder> responder_;
  std::vector<DigitalScenarioEvent> answerEvents_;  // config and answers, by time
  std::size_t nextAnswerEvent_ = 0;
};

}  // namespace vl::emu
