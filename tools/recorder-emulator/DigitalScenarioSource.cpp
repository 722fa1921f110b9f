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
                                                                     std::string& error, const ConfigDialect* dialect) {
  auto scenario = ParseDigitalScenario(framing, scenarioText, error);
  if (!scenario) return nullptr;
  auto generator = DigitalStreamGenerator::Create(*scenario, error);
  if (!generator) return nullptr;
  std::unique_ptr<DigitalScenarioSource> source(new DigitalScenarioSource(std::move(generator), realTime));
  if (dialect) source->responder_ = std::make_unique<ConfigResponder>(*dialect);
  for (const auto& e : scenario->events) {
    if (e.action != DigitalScenarioEvent::Action::kConfig && e.action != DigitalScenarioEvent::Action::kAnswers)
      continue;
    if (!dialect) {
      error = "this recorder takes no configuration";
      return nullptr;
    }
    if (e.action == DigitalScenarioEvent::Action::kConfig && e.text.size() != dialect->configSize) {
      error = "config: " + std::to_string(e.text.size()) + " bytes, the recorder answers " +
              std::to_string(dialect->configSize);
      return nullptr;
    }
    source->answerEvents_.push_back(e);
  }
  return source;
}

std::unique_ptr<DigitalScenarioSource> DigitalScenarioSource::Create(std::string_view serial,
                                                                     std::string_view scenarioText, bool realTime,
                                                                     std::string& error) {
  auto framing = DigitalFramingOf(serial);
  if (!framing) {
    error = std::string(serial) + " is no digital-line recorder";
    return nullptr;
  }
  return Create(*framing, scenarioText, realTime, error, ConfigDialectOf(serial));
}

DigitalScenarioSource::DigitalScenarioSource(std::unique_ptr<DigitalStreamGenerator> generator, bool realTime)
    : generator_(std::move(generator)) {
  if (realTime) pacer_ = std::make_unique<Pacer>(generator_->BytesPerSecond());
}

void DigitalScenarioSource::HostWrote(std::span<const std::uint8_t> bytes) {
  if (!responder_) return;
  // The scenario's settings up to where the stream has come.
  const std::int64_t now = generator_->NextTick();
  for (; nextAnswerEvent_ < answerEvents_.size(); ++nextAnswerEvent_) {
    const auto& e = answerEvents_[nextAnswerEvent_];
    if (DigitalStreamGenerator::TickAt(e.at) > now) break;
    if (e.action == DigitalScenarioEvent::Action::kConfig)
      responder_->SetConfig(std::span(reinterpret_cast<const std::uint8_t*>(e.text.data()), e.text.size()));
    else
      responder_->SetMode(static_cast<AnswerMode>(e.value));
  }
  for (const auto& answer : responder_->HostWrote(bytes)) generator_->Insert(answer);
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
