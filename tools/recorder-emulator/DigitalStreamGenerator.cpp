#include "tools/recorder-emulator/DigitalStreamGenerator.h"

#include <algorithm>

namespace vl::emu {
namespace {

using Action = DigitalScenarioEvent::Action;

constexpr std::uint8_t kQcIdleCodes[4] = {0x3F, 0xD5, 0xFC, 0x55};

// A fixed mix of the sample's coordinates: the same bytes on every run and platform.
std::uint8_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::uint8_t>((x ^ (x >> 31)) & 0xFF);
}

bool IsQcIdleCode(std::uint8_t x) { return std::find(std::begin(kQcIdleCodes), std::end(kQcIdleCodes), x) != std::end(kQcIdleCodes); }

}  // namespace

DigitalStreamGenerator::~DigitalStreamGenerator() = default;

std::unique_ptr<DigitalStreamGenerator> DigitalStreamGenerator::Create(const DigitalScenario& scenario,
                                                                       std::string& error) {
  std::unique_ptr<DigitalStreamGenerator> g(new DigitalStreamGenerator());
  g->framing_ = scenario.framing;
  g->activity_.resize(static_cast<std::size_t>(g->Lines()));
  const std::int64_t perTick = g->FramesPerTick();
  for (const auto& e : scenario.events) {
    const std::int64_t tick = TickAt(e.at);
    switch (e.action) {
      case Action::kOn:
      case Action::kOff:
        if (e.line < 0 || e.line >= g->Lines()) {
          error = "line out of range";
          return nullptr;
        }
        g->activity_[static_cast<std::size_t>(e.line)].emplace_back(tick, e.action == Action::kOn);
        break;
      case Action::kPhase:
        g->phase_ = e.value;
        break;
      case Action::kIdle:
        g->idle_[0] = e.idle[0];
        g->idle_[1] = e.idle[1];
        break;
      case Action::kSignal:
        g->signals_[e.value].push_back({tick, e.text});
        break;
      case Action::kBroken:
        g->broken_.push_back({tick * perTick, TickAt(e.at + e.duration) * perTick, e.every});
        break;
      case Action::kZeros:
        g->zeros_.push_back({tick * perTick, TickAt(e.at + e.duration) * perTick, 1});
        break;
      case Action::kUnplug:
        if (!g->ticks_) g->ticks_ = tick;
        break;
      case Action::kConfig:
      case Action::kAnswers:
        break;  // the recorder's answers, not its stream

    }
  }
  return g;
}

std::uint8_t DigitalStreamGenerator::SignalByte(std::uint8_t c) {
  std::uint8_t v = 0;
  for (int n = 0; n < 8; ++n) v |= static_cast<std::uint8_t>(((c >> n) & 1) << (7 - n));
  return v;
}

bool DigitalStreamGenerator::LineActive(int line, std::int64_t tick) const {
  const auto& changes = activity_[static_cast<std::size_t>(line)];
  auto it = std::upper_bound(changes.begin(), changes.end(), tick,
                             [](std::int64_t t, const auto& change) { return t < change.first; });
  return it != changes.begin() && std::prev(it)->second;
}

std::uint8_t DigitalStreamGenerator::Sample(int line, int channel, std::int64_t tick) const {
  const bool qb = framing_ == DigitalFraming::Qb;
  if (!LineActive(line, tick))
    return qb ? idle_[channel] : kQcIdleCodes[static_cast<std::size_t>((tick + line) % 4)];
  std::uint8_t x = Mix(static_cast<std::uint64_t>(tick) << 8 | static_cast<std::uint64_t>(line) << 1 |
                       static_cast<std::uint64_t>(channel));
  // Never a value that frames the stream or means idle, nor the 'A' that starts an answer.
  while (x == 0xFF || x == 'A' || (qb ? x == idle_[channel] : IsQcIdleCode(x))) ++x;
  return x;
}

std::uint8_t DigitalStreamGenerator::SignalAt(int channel, std::int64_t tick) const {
  const Signal* current = nullptr;
  for (const auto& s : signals_[channel])
    if (s.start <= tick) current = &s;
  if (current && tick - current->start < static_cast<std::int64_t>(current->text.size()))
    return SignalByte(static_cast<std::uint8_t>(current->text[static_cast<std::size_t>(tick - current->start)]));
  return kSignalIdle;
}

bool DigitalStreamGenerator::In(const std::vector<Interval>& list, std::int64_t frame, bool stepped) {
  for (const auto& i : list)
    if (frame >= i.start && frame < i.end && (!stepped || (frame - i.start) % i.every == 0)) return true;
  return false;
}

void DigitalStreamGenerator::AppendFrame(std::int64_t frame, std::vector<std::uint8_t>& out) const {
  if (framing_ == DigitalFraming::Qb) {
    const std::int64_t tick = frame;
    if (In(zeros_, frame, false)) {
      out.insert(out.end(), 64, 0);
      return;
    }
    out.push_back(0xFF);
    out.push_back(In(broken_, frame, true) ? 0x00 : 0xFF);
    out.push_back(SignalAt(0, tick));
    out.push_back(SignalAt(1, tick));
    for (int line = 0; line < 30; ++line) {
      out.push_back(Sample(line, 0, tick));
      out.push_back(Sample(line, 1, tick));
    }
    return;
  }
  const std::int64_t tick = frame / 4;
  const int pair = static_cast<int>(frame % 4);
  out.push_back(0xFF);
  out.push_back(static_cast<std::uint8_t>(pair));
  out.push_back(Sample(2 * pair, 0, tick));
  out.push_back(Sample(2 * pair, 1, tick));
  out.push_back(Sample(2 * pair + 1, 0, tick));
  if (!In(broken_, frame, true)) out.push_back(Sample(2 * pair + 1, 1, tick));
}

std::vector<std::uint8_t> DigitalStreamGenerator::Render(std::int64_t untilTick) const {
  std::vector<std::uint8_t> out;
  const std::int64_t frames = untilTick * FramesPerTick();
  out.reserve(static_cast<std::size_t>(frames) * FrameSize());
  for (std::int64_t f = 0; f < frames; ++f) AppendFrame(f, out);
  out.erase(out.begin(), out.begin() + std::min<std::ptrdiff_t>(phase_, static_cast<std::ptrdiff_t>(out.size())));
  return out;
}

bool DigitalStreamGenerator::Produce(std::size_t maxBytes, std::vector<std::uint8_t>& out) {
  while (maxBytes > 0) {
    if (pendingAt_ == pending_.size()) {
      if (ticks_ && next_ >= *ticks_ * FramesPerTick()) return false;
      pending_.clear();
      pendingAt_ = 0;
      if (!inserts_.empty()) {
        pending_.swap(inserts_);
        continue;
      }
      AppendFrame(next_, pending_);
      if (next_ == 0) pendingAt_ = std::min<std::size_t>(static_cast<std::size_t>(phase_), pending_.size());
      ++next_;
      continue;
    }
    const std::size_t n = std::min(maxBytes, pending_.size() - pendingAt_);
    out.insert(out.end(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_),
               pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_ + n));
    pendingAt_ += n;
    maxBytes -= n;
  }
  return !(ticks_ && next_ >= *ticks_ * FramesPerTick() && pendingAt_ == pending_.size());
}

void DigitalStreamGenerator::Insert(std::span<const std::uint8_t> bytes) {
  inserts_.insert(inserts_.end(), bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> DigitalStreamGenerator::SentAudio(int line, std::int64_t fromTick, std::int64_t toTick) const {
  std::vector<std::uint8_t> out;
  for (std::int64_t t = fromTick; t < toTick; ++t) {
    if (framing_ == DigitalFraming::Qb && In(zeros_, t, false)) {
      out.insert(out.end(), 2, 0);
      continue;
    }
    out.push_back(Sample(line, 0, t));
    out.push_back(Sample(line, 1, t));
  }
  return out;
}

}  // namespace vl::emu
