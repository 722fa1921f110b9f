#include "tools/recorder-emulator/DigitalScenarioSource.h"

namespace vl::emu {

std::optional<DigitalFraming> DigitalFramingOf(std::string_view serial) {
  if (serial.size() != 15 || !serial.starts_with("KORVID_Q")) return std::nullopt;
  if (serial[8] == 'B') return DigitalFraming::Qb;
  if (serial[8] == 'C') return DigitalFraming::Qc;
  return std::nullopt;
}

std::unique_ptr<DigitalStreamGenerator> MakeDigitalGenerator(DigitalFraming framing, std::string_view scenarioText,
                                                             std::string& error) {
  auto scenario = ParseDigitalScenario(framing, scenarioText, error);
  return scenario ? DigitalStreamGenerator::Create(*scenario, error) : nullptr;
}

std::unique_ptr<DigitalScenarioSource> DigitalScenarioSource::Create(DigitalFraming framing,
                                                                     std::string_view scenarioText, bool realTime,
                                                                     std::string& error) {
  auto generator = MakeDigitalGenerator(framing, scenarioText, error);
  if (!generator) return nullptr;
  return std::unique_ptr<DigitalScenarioSource>(new DigitalScenarioSource(std::move(generator), realTime));
}

DigitalScenarioSource::DigitalScenarioSource(std::unique_ptr<DigitalStreamGenerator> generator, bool realTime)
    : generator_(std::move(generator)) {
  if (realTime) pacer_ = std::make_unique<Pacer>(generator_->BytesPerSecond());
}

bool DigitalScenarioSource::Produce(std::size_t maxBytes, std::vector<std::uint8_t>& out) {
  if (!pacer_) return generator_->Produce(maxBytes, out);
  // Device time starts when the host first reads, so a late host misses nothing.
  const auto now = Pacer::Clock::now();
  if (!started_) {
    pacer_->Restart(now);
    started_ = true;
  }
  const std::size_t before = out.size();
  const bool more = generator_->Produce(std::min(maxBytes, pacer_->Due(now)), out);
  pacer_->Sent(out.size() - before);
  return more;
}

}  // namespace vl::emu
