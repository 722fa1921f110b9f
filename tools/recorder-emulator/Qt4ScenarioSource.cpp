#include "tools/recorder-emulator/Qt4ScenarioSource.h"

#include <algorithm>
#include <sstream>

#include "tools/recorder-emulator/QtScenarioSource.h"

namespace vl::emu {
namespace {

// Takes the "config" and "answers" device lines out of the text; false with a reason.
bool TakeConfigLines(std::string_view text, std::string& rest, ConfigResponder& responder, std::string& error) {
  std::istringstream in{std::string(text)};
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::istringstream words(line);
    std::string at, who, action, arg;
    words >> at >> who >> action >> arg;
    if (who != "-" || (action != "config" && action != "answers")) {
      rest += line;
      rest += '\n';
      continue;
    }
    const std::string where = "line " + std::to_string(number) + ": ";
    if (action == "answers") {
      if (arg == "all") responder.SetMode(AnswerMode::All);
      else if (arg == "queries") responder.SetMode(AnswerMode::Queries);
      else if (arg == "none") responder.SetMode(AnswerMode::None);
      else return error = where + "all, queries or none", false;
      rest += '\n';
      continue;
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < arg.size() && arg.size() % 2 == 0; i += 2) {
      try {
        std::size_t used = 0;
        const int value = std::stoi(arg.substr(i, 2), &used, 16);
        if (used != 2) break;
        bytes.push_back(static_cast<std::uint8_t>(value));
      } catch (const std::exception&) {
        break;
      }
    }
    if (bytes.size() * 2 != arg.size() || !responder.SetConfig(bytes))
      return error = where + "config: " + std::to_string(responder.Dialect().configSize) + " hexadecimal bytes", false;
    rest += '\n';  // keeps the line numbers of later errors
  }
  return true;
}

const ConfigDialect& Qt4Dialect() { return *ConfigDialectOf("KORVID_QT4X0001"); }

}  // namespace

std::unique_ptr<Qt4ScenarioSource> Qt4ScenarioSource::Create(std::string_view scenarioText, bool realTime,
                                                             std::string& error) {
  // The responder checks the device lines before the rest is parsed, so errors come in order.
  ConfigResponder check(Qt4Dialect());
  std::string rest;
  if (!TakeConfigLines(scenarioText, rest, check, error)) return nullptr;
  auto generator = MakeQtGenerator(rest, error);
  if (!generator) return nullptr;
  std::unique_ptr<Qt4ScenarioSource> source(new Qt4ScenarioSource(std::move(generator), realTime));
  std::string unused;
  TakeConfigLines(scenarioText, rest, source->responder_, unused);
  return source;
}

Qt4ScenarioSource::Qt4ScenarioSource(std::unique_ptr<QtStreamGenerator> generator, bool realTime)
    : generator_(std::move(generator)), realTime_(realTime), responder_(Qt4Dialect()) {
  if (auto qtFrames = generator_->FrameCount())
    frameCount_ = (*qtFrames * QtStreamGenerator::kFrameSamples + kFrameSamples - 1) / kFrameSamples;
}

void Qt4ScenarioSource::AppendFrame(std::int64_t j, std::vector<std::uint8_t>& out) {
  const std::int64_t first = j * kFrameSamples;
  for (int s = 0; s < kFrameSamples; ++s) {
    const std::int64_t n = first + s;
    const std::int64_t k = n / QtStreamGenerator::kFrameSamples;
    if (k != cachedFrame_) {
      for (int line = 0; line < 4; ++line) {
        cacheActive_[line] = generator_->LineActive(line, k);
        generator_->LineSamples(line, k, cache_[line].data());
      }
      cachedFrame_ = k;
    }
    const auto at = static_cast<std::size_t>(n % QtStreamGenerator::kFrameSamples);
    for (int line = 0; line < 4; ++line) out.push_back(cacheActive_[line] ? cache_[line][at] : 0);
  }
  out.insert(out.end(), kFrameEnd.begin(), kFrameEnd.end());
}

std::int64_t Qt4ScenarioSource::DueFrames() const {
  std::int64_t due = (std::chrono::steady_clock::now() - start_) / kFrameTime;
  if (frameCount_) due = std::min(due, *frameCount_);
  return due;
}

void Qt4ScenarioSource::HostWrote(std::span<const std::uint8_t> bytes) {
  for (auto& answer : responder_.HostWrote(bytes)) answers_.push_back(std::move(answer));
  TakeVoiceFrames(bytes);
}

void Qt4ScenarioSource::TakeVoiceFrames(std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::uint8_t, 7> kHead = {6, 5, 4, 3, 2, 1, 'V'};
  hostBytes_.insert(hostBytes_.end(), bytes.begin(), bytes.end());
  std::size_t at = 0;
  while (hostBytes_.size() - at >= kHead.size()) {
    if (!std::equal(kHead.begin(), kHead.end(), hostBytes_.begin() + static_cast<std::ptrdiff_t>(at))) {
      ++at;  // a command, which the responder takes
      continue;
    }
    if (hostBytes_.size() - at < kVoiceFrameSize) break;
    VoiceFrame frame;
    std::copy_n(hostBytes_.begin() + static_cast<std::ptrdiff_t>(at), kVoiceFrameSize, frame.bytes.begin());
    frame.streamFrame = realTime_ && started_ ? DueFrames() : next_;
    at += kVoiceFrameSize;
    std::lock_guard lock(voiceMutex_);
    if (voiceFrames_.size() == kKeptVoiceFrames) voiceFrames_.erase(voiceFrames_.begin(), voiceFrames_.begin() + kKeptVoiceFrames / 2);
    voiceFrames_.push_back(frame);
  }
  hostBytes_.erase(hostBytes_.begin(), hostBytes_.begin() + static_cast<std::ptrdiff_t>(at));
}

std::vector<Qt4ScenarioSource::VoiceFrame> Qt4ScenarioSource::VoiceFrames() const {
  std::lock_guard lock(voiceMutex_);
  return voiceFrames_;
}

bool Qt4ScenarioSource::Produce(std::size_t maxBytes, std::vector<std::uint8_t>& out) {
  if (!started_) {
    start_ = std::chrono::steady_clock::now();
    started_ = true;
  }
  std::size_t room = maxBytes;
  while (room > 0) {
    if (pendingAt_ == pending_.size()) {
      pending_.clear();
      pendingAt_ = 0;
      // An answer goes out after the frame in progress.
      for (auto& answer : answers_) pending_.insert(pending_.end(), answer.begin(), answer.end());
      answers_.clear();
      const std::int64_t due = realTime_ ? DueFrames() : (frameCount_ ? std::min(next_ + 1, *frameCount_) : next_ + 1);
      if (next_ < due) AppendFrame(next_++, pending_);
      if (pending_.empty()) break;
    }
    const std::size_t n = std::min(room, pending_.size() - pendingAt_);
    out.insert(out.end(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_),
               pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_ + n));
    pendingAt_ += n;
    room -= n;
  }
  return !(frameCount_ && next_ >= *frameCount_ && pendingAt_ == pending_.size() && answers_.empty());
}

}  // namespace vl::emu
