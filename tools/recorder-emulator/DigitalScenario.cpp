#include "tools/recorder-emulator/DigitalScenario.h"

#include <algorithm>
#include <charconv>
#include <span>

namespace vl::emu {
namespace {

using Action = DigitalScenarioEvent::Action;

constexpr long long kMaxMs = 1000LL * 3600 * 24 * 366;

std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    if (j > i) tokens.push_back(line.substr(i, j - i));
    i = j;
  }
  return tokens;
}

template <typename T>
bool Number(std::string_view text, T& value, int base = 10) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  return !text.empty() && ec == std::errc() && ptr == end;
}

bool Milliseconds(std::string_view text, std::chrono::milliseconds& value, bool positive) {
  long long ms = 0;
  if (!Number(text, ms) || ms < (positive ? 1 : 0) || ms > kMaxMs) return false;
  value = std::chrono::milliseconds(ms);
  return true;
}

// "\xNN" escapes; every other character stands for itself.
bool Unescape(std::string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      unsigned value = 0;
      if (!Number(text.substr(i + 2, 2), value, 16)) return false;
      out += static_cast<char>(value);
      i += 3;
    } else if (text[i] == '\\') {
      return false;
    } else {
      out += text[i];
    }
  }
  return !out.empty();
}

bool Line(DigitalFraming framing, std::string_view text, int& line) {
  int n = 0;
  if (!Number(text, n)) return false;
  if (framing == DigitalFraming::Qb) {
    line = n - 1;
    return n >= 1 && n <= 30;
  }
  const int pair = n / 10, side = n % 10;
  line = 2 * (pair - 1) + side - 1;
  return text.size() == 2 && pair >= 1 && pair <= 4 && side >= 1 && side <= 2;
}

bool DeviceAction(DigitalFraming framing, std::span<const std::string_view> t, DigitalScenarioEvent& e,
                  std::string& why) {
  const std::string_view action = t[0];
  const auto args = t.subspan(1);
  const bool qb = framing == DigitalFraming::Qb;
  auto fail = [&](const std::string& reason) {
    why = std::string(action) + ": " + reason;
    return false;
  };
  if (action == "unplug") {
    e.action = Action::kUnplug;
    return args.empty() || fail("no arguments");
  }
  if (action == "phase") {
    e.action = Action::kPhase;
    const int frame = qb ? 64 : 6;
    if (args.size() != 1 || !Number(args[0], e.value) || e.value < 0 || e.value >= frame)
      return fail("one byte offset inside the first frame");
    return e.at.count() == 0 || fail("only at time 0");
  }
  if (action == "idle" && qb) {
    e.action = Action::kIdle;
    if (args.size() != 2 || !Number(args[0], e.idle[0], 16) || !Number(args[1], e.idle[1], 16) ||
        e.idle[0] == 0xFF || e.idle[1] == 0xFF)
      return fail("two hexadecimal bytes other than FF");
    return true;
  }
  if (action == "signal" && qb) {
    e.action = Action::kSignal;
    if (args.size() != 2 || (args[0] != "A" && args[0] != "B")) return fail("a channel A or B and a text");
    e.value = args[0] == "A" ? 0 : 1;
    return Unescape(args[1], e.text) || fail("bad text");
  }
  if (action == "broken") {
    e.action = Action::kBroken;
    if (args.empty() || args.size() > 2 || !Milliseconds(args[0], e.duration, true)) return fail("a duration");
    if (args.size() == 2 && (!args[1].starts_with("every=") || !Number(args[1].substr(6), e.every) || e.every < 1))
      return fail("every=<n> with n >= 1");
    return true;
  }
  if (action == "zeros" && qb) {
    e.action = Action::kZeros;
    return (args.size() == 1 && Milliseconds(args[0], e.duration, true)) || fail("a duration");
  }
  return fail("unknown device action");
}

}  // namespace

std::optional<DigitalScenario> ParseDigitalScenario(DigitalFraming framing, std::string_view text, std::string& error) {
  DigitalScenario scenario;
  scenario.framing = framing;
  int number = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text = nl == text.npos ? std::string_view() : text.substr(nl + 1);
    ++number;
    const auto t = Tokens(line);
    if (t.empty() || t[0].front() == '#') continue;
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return std::nullopt;
    };
    if (t.size() < 3) return fail("expected <ms> <line> <action>");
    DigitalScenarioEvent e;
    if (!Milliseconds(t[0], e.at, false)) return fail("bad time " + std::string(t[0]));
    if (t[1] == "-") {
      std::string why;
      if (!DeviceAction(framing, std::span(t).subspan(2), e, why)) return fail(why);
    } else {
      if (!Line(framing, t[1], e.line)) return fail("bad line " + std::string(t[1]));
      if (t.size() != 3 || (t[2] != "on" && t[2] != "off")) return fail("a line is on or off");
      e.action = t[2] == "on" ? Action::kOn : Action::kOff;
    }
    scenario.events.push_back(std::move(e));
  }
  std::stable_sort(scenario.events.begin(), scenario.events.end(),
                   [](const auto& a, const auto& b) { return a.at < b.at; });
  return scenario;
}

}  // namespace vl::emu
