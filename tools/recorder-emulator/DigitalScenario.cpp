#include "tools/recorder-emulator/DigitalScenario.h"

#include "tools/recorder-emulator/ConfigResponder.h"
#include "tools/recorder-emulator/ScenarioText.h"

#include <algorithm>
#include <charconv>
#include <span>

namespace vl::emu {
namespace {

using Action = DigitalScenarioEvent::Action;

template <typename T>
bool Number(std::string_view text, T& value, int base = 10) {
  return ScenarioNumber(text, value, base);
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
    if (args.empty() || args.size() > 2 || !ScenarioMilliseconds(args[0], e.duration, true)) return fail("a duration");
    if (args.size() == 2 && (!args[1].starts_with("every=") || !Number(args[1].substr(6), e.every) || e.every < 1))
      return fail("every=<n> with n >= 1");
    return true;
  }
  if (action == "config") {
    e.action = Action::kConfig;
    if (args.size() != 1 || args[0].size() % 2 != 0) return fail("hexadecimal bytes, two digits each");
    for (std::size_t i = 0; i < args[0].size(); i += 2) {
      unsigned value = 0;
      if (!Number(args[0].substr(i, 2), value, 16)) return fail("hexadecimal bytes, two digits each");
      e.text += static_cast<char>(value);
    }
    return true;
  }
  if (action == "answers") {
    e.action = Action::kAnswers;
    const std::pair<std::string_view, AnswerMode> modes[] = {
        {"all", AnswerMode::All}, {"queries", AnswerMode::Queries}, {"none", AnswerMode::None}};
    for (const auto& [word, mode] : modes)
      if (args.size() == 1 && args[0] == word) {
        e.value = static_cast<int>(mode);
        return true;
      }
    return fail("all, queries or none");
  }
  if (action == "zeros" && qb) {
    e.action = Action::kZeros;
    return (args.size() == 1 && ScenarioMilliseconds(args[0], e.duration, true)) || fail("a duration");
  }
  return fail("unknown device action");
}

}  // namespace

std::optional<DigitalScenario> ParseDigitalScenario(DigitalFraming framing, std::string_view text, std::string& error) {
  DigitalScenario scenario;
  scenario.framing = framing;
  auto parse = [&](const std::vector<std::string_view>& t, std::string& why) {
    auto fail = [&](std::string reason) {
      why = std::move(reason);
      return false;
    };
    if (t.size() < 3) return fail("expected <ms> <line> <action>");
    DigitalScenarioEvent e;
    if (!ScenarioMilliseconds(t[0], e.at, false)) return fail("bad time " + std::string(t[0]));
    if (t[1] == "-") {
      if (!DeviceAction(framing, std::span(t).subspan(2), e, why)) return false;
    } else {
      if (!Line(framing, t[1], e.line)) return fail("bad line " + std::string(t[1]));
      if (t.size() != 3 || (t[2] != "on" && t[2] != "off")) return fail("a line is on or off");
      e.action = t[2] == "on" ? Action::kOn : Action::kOff;
    }
    scenario.events.push_back(std::move(e));
    return true;
  };
  if (!ForEachScenarioLine(text, parse, error)) return std::nullopt;
  std::stable_sort(scenario.events.begin(), scenario.events.end(),
                   [](const auto& a, const auto& b) { return a.at < b.at; });
  return scenario;
}

}  // namespace vl::emu
