#include "tools/recorder-emulator/QtScenario.h"

#include "tools/recorder-emulator/ScenarioText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

namespace vl::emu {

namespace {

using Action = QtScenarioEvent::Action;

constexpr std::string_view kDtmfKeys = "0123456789*#ABCD";

template <typename T>
bool Number(std::string_view text, T& value) {
  return ScenarioNumber(text, value);
}

bool Milliseconds(std::string_view text, std::chrono::milliseconds& value, bool positive) {
  return ScenarioMilliseconds(text, value, positive);
}

bool Decibels(std::string_view text, double& value) {
  return Number(text, value) && std::isfinite(value) && value >= -100 && value <= 10;
}

// key=value arguments; every key must be one of those given.
bool Options(std::span<const std::string_view> args, QtScenarioEvent& event, std::string& why) {
  for (std::string_view arg : args) {
    const std::size_t eq = arg.find('=');
    const std::string_view key = arg.substr(0, eq), value = eq == arg.npos ? "" : arg.substr(eq + 1);
    bool ok = false;
    if (event.action == Action::kDtmf && key == "on") ok = Milliseconds(value, event.on, true);
    else if (event.action == Action::kDtmf && key == "off") ok = Milliseconds(value, event.off, false);
    else if (event.action == Action::kDtmf && key == "twist") ok = Decibels(value, event.twist);
    else if (key == "level") ok = Decibels(value, event.level);
    else {
      why = "unknown argument " + std::string(arg);
      return false;
    }
    if (!ok) {
      why = "bad value in " + std::string(arg);
      return false;
    }
  }
  return true;
}

bool ParseAction(std::span<const std::string_view> t, QtScenarioEvent& e, std::string& why) {
  const std::string_view action = t[0];
  const auto args = t.subspan(1);
  auto count = [&](std::size_t least, std::size_t most) {
    if (args.size() >= least && args.size() <= most) return true;
    why = std::string(action) + ": wrong number of arguments";
    return false;
  };
  if (action == "on" || action == "answer" || action == "off" || action == "release") {
    e.action = action == "on" || action == "answer" ? Action::kOn : Action::kOff;
    return count(0, 0);
  }
  if (action == "ring") {
    e.action = Action::kRing;
    if (!count(1, 1)) return false;
    if (Milliseconds(args[0], e.duration, true)) return true;
  } else if (action == "speech") {
    e.action = Action::kSpeech;
    if (!count(1, 2)) return false;
    e.seed = static_cast<std::uint32_t>(e.at.count() * 4 + e.line);
    if (Milliseconds(args[0], e.duration, true) && (args.size() == 1 || Number(args[1], e.seed))) return true;
  } else if (action == "noise") {
    e.action = Action::kNoise;
    e.level = -30;
    e.seed = static_cast<std::uint32_t>(e.at.count() * 4 + e.line);
    if (!count(1, 3) || !Milliseconds(args[0], e.duration, true)) return false;
    std::size_t i = 1;
    if (i < args.size() && args[i].find('=') == args[i].npos) {
      if (!Number(args[i], e.seed)) {
        why = "noise: bad seed " + std::string(args[i]);
        return false;
      }
      ++i;
    }
    return Options(args.subspan(i), e, why);
  } else if (action == "tone") {
    e.action = Action::kTone;
    e.level = -10;
    if (!count(2, 4) || !Milliseconds(args[0], e.duration, true)) return false;
    std::size_t i = 1;
    for (; i < args.size() && args[i].find('=') == args[i].npos && e.hz.size() < 2; ++i) {
      double hz = 0;
      if (!Number(args[i], hz) || !(hz > 0 && hz < 4000)) {
        why = "tone: bad frequency " + std::string(args[i]);
        return false;
      }
      e.hz.push_back(hz);
    }
    if (e.hz.empty()) {
      why = "tone: no frequency";
      return false;
    }
    return Options(args.subspan(i), e, why);
  } else if (action == "dtmf") {
    e.action = Action::kDtmf;
    e.on = e.off = std::chrono::milliseconds(80);
    e.level = -8;
    e.twist = 2;
    if (!count(1, 5)) return false;
    e.text = std::string(args[0]);
    if (e.text.find_first_not_of(kDtmfKeys) != std::string::npos) {
      why = "dtmf: keys are 0-9 * # A-D";
      return false;
    }
    return Options(args.subspan(1), e, why);
  } else if (action == "clip") {
    e.action = Action::kClip;
    if (!count(1, 1)) return false;
    e.text = std::string(args[0]);
    return true;
  } else {
    why = "unknown action " + std::string(action);
    return false;
  }
  why = std::string(action) + ": bad argument";
  return false;
}

}  // namespace

std::optional<QtScenario> ParseQtScenario(std::string_view text, std::string& error) {
  QtScenario scenario;
  auto parse = [&](const std::vector<std::string_view>& t, std::string& why) {
    auto fail = [&](std::string reason) {
      why = std::move(reason);
      return false;
    };
    if (t.size() < 3) return fail("expected <ms> <line> <action>");
    QtScenarioEvent e;
    if (!Milliseconds(t[0], e.at, false)) return fail("bad time " + std::string(t[0]));
    if (t[1] == "-") {
      e.line = -1;
    } else if (int l = 0; Number(t[1], l) && l >= 1 && l <= 4) {
      e.line = l - 1;
    } else {
      return fail("bad line " + std::string(t[1]) + " (1..4 or -)");
    }
    if (t[2] == "unplug") {
      if (e.line != -1 || t.size() != 3) return fail("unplug takes the line '-' and no arguments");
      e.action = Action::kUnplug;
    } else {
      if (e.line == -1) return fail(std::string(t[2]) + " needs a line 1..4");
      if (!ParseAction(std::span(t).subspan(2), e, why)) return false;
    }
    scenario.events.push_back(std::move(e));
    return true;
  };
  if (!ForEachScenarioLine(text, parse, error)) return std::nullopt;
  std::stable_sort(scenario.events.begin(), scenario.events.end(),
                   [](const QtScenarioEvent& a, const QtScenarioEvent& b) { return a.at < b.at; });
  return scenario;
}

}  // namespace vl::emu
