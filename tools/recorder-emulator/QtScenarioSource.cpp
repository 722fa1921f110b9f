#include "tools/recorder-emulator/QtScenarioSource.h"

#include "tools/recorder-emulator/CallerIdGenerator.h"

namespace vl::emu {

bool MakeCallerIdClips(const QtScenario& scenario, QtStreamGenerator::Clips& clips, std::string& error) {
  for (const auto& event : scenario.events) {
    if (event.action != QtScenarioEvent::Action::kClip || clips.contains(event.text)) continue;
    const std::string& name = event.text;
    auto colon = name.find(':');
    std::string kind = name.substr(0, colon);
    std::string value = colon == std::string::npos ? std::string() : name.substr(colon + 1);
    try {
      if (kind == "mdmf" && !value.empty()) {
        const MdmfParameter parameters[] = {{kMdmfDateTime, "01011200"}, {kMdmfNumber, value}};
        clips[name] = FskCallerIdSignal(MdmfMessage(parameters));
      } else if (kind == "sdmf" && !value.empty()) {
        clips[name] = FskCallerIdSignal(SdmfMessage("01011200", value));
      } else if (kind == "dtmf" && !value.empty()) {
        clips[name] = DtmfSignal(value, DtmfSettings{.toneMs = 80, .pauseMs = 80});
      } else {
        error = "no clip named " + name;
        return false;
      }
    } catch (const std::exception& e) {
      error = "clip " + name + ": " + e.what();
      return false;
    }
  }
  return true;
}

std::unique_ptr<QtStreamGenerator> MakeQtGenerator(std::string_view scenarioText, std::string& error) {
  auto scenario = ParseQtScenario(scenarioText, error);
  if (!scenario) return nullptr;
  QtStreamGenerator::Clips clips;
  if (!MakeCallerIdClips(*scenario, clips, error)) return nullptr;
  return QtStreamGenerator::Create(*scenario, std::move(clips), error);
}

std::unique_ptr<QtScenarioSource> QtScenarioSource::Create(std::string_view scenarioText, std::string& error) {
  auto generator = MakeQtGenerator(scenarioText, error);
  if (!generator) return nullptr;
  return std::unique_ptr<QtScenarioSource>(new QtScenarioSource(std::move(generator)));
}

QtScenarioSource::QtScenarioSource(std::unique_ptr<QtStreamGenerator> generator) : generator_(std::move(generator)) {
  generator_->PaceBy([this] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
  });
}

bool QtScenarioSource::Produce(std::size_t maxBytes, std::vector<std::uint8_t>& out) {
  // Device time starts when the host first reads, so a late host misses nothing.
  if (!started_) {
    start_ = std::chrono::steady_clock::now();
    started_ = true;
  }
  return generator_->Produce(maxBytes, out);
}

}  // namespace vl::emu
