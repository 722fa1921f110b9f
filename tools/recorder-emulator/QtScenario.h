// The script of an emulated QT recorder: what happens on each of its four lines, and when.
//
// Text, one event per line; blank lines and lines beginning with '#' are skipped:
//
//   <ms> <line> <action> [arguments]
//
// <ms> is the time from the start of the stream in milliseconds; events need not be sorted
// (events of the same time keep their order). <line> is 1..4, or '-' for a device action.
//
// Line actions:
//   on, answer                 the line becomes active: the recorder sends its samples
//   off, release               the line becomes inactive: its samples are no longer sent
//   ring <ms>                  a ring burst (25 Hz ring voltage, clipped); the line is active
//                              while it lasts, whatever on/off says
//   speech <ms> [seed]         speech-like audio: voiced syllables and pauses
//   tone <ms> <hz> [<hz>] [level=<dBm0>]
//                              one or two steady tones (dial tone, ringback); level per tone,
//                              default -10
//   dtmf <keys> [on=<ms>] [off=<ms>] [level=<dBm0>] [twist=<dB>]
//                              ITU-T Q.23 key tones one after the other, each on for `on` and
//                              followed by `off` of silence; keys 0-9 * # A-D; defaults on=80,
//                              off=80, level=-8 (low group), twist=2 (high group over low)
//   clip <name>                samples the program supplies under that name (a caller-ID
//                              signal, say), from that moment on
//   noise <ms> [seed] [level=<dBm0>]
//                              white Gaussian noise over the whole band (line noise), of the
//                              power of a sine at `level`, default -30
// Device action:
//   unplug                     the recorder is pulled out: the stream ends
//
// Audio of a line adds up where events overlap, and a ring burst replaces it. Audio plays
// whether or not the line is active, but only an active line's samples are sent.
// Levels: full scale (sample 128 +/- 128) is the peak of a +3.14 dBm0 sine, as in G.711.
//
// Example, an outgoing call on line 2:
//   0     2 on
//   800   2 dtmf 123
//   5000  2 speech 20000
//   26000 2 off
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::emu {

struct QtScenarioEvent {
  enum class Action { kOn, kOff, kRing, kSpeech, kTone, kDtmf, kClip, kNoise, kUnplug };

  std::chrono::milliseconds at{0};
  int line = -1;  // 0..3; -1 for the device
  Action action = Action::kOn;
  std::chrono::milliseconds duration{0};  // ring, speech, tone, noise
  std::uint32_t seed = 0;                 // speech, noise
  std::vector<double> hz;                 // tone: one or two frequencies
  double level = 0;                       // tone: per tone; dtmf: low group; noise; dBm0
  double twist = 0;                       // dtmf: high group over low, dB
  std::chrono::milliseconds on{0}, off{0};  // dtmf
  std::string text;                       // dtmf: keys; clip: name

  bool operator==(const QtScenarioEvent&) const = default;
};

struct QtScenario {
  std::vector<QtScenarioEvent> events;  // sorted by time
};

// nullopt with "line N: reason" when the text is not a scenario.
std::optional<QtScenario> ParseQtScenario(std::string_view text, std::string& error);

}  // namespace vl::emu
