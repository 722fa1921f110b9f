// The script of an emulated digital-line recorder: QB and QBX (30 lines) or QC and QCX (four
// pairs of two sides). Text, one event per line; blank lines and lines beginning with '#' are
// skipped; events need not be sorted:
//
//   <ms> <line> <action> [arguments]
//
// <line> is 1..30 (QB, QBX), pair and side "11".."42" (QC, QCX), or '-' for the device.
//
// Line actions:
//   on                         the line is active: both channels carry A-law audio
//   off                        the line is idle (the default): the idle pattern (QB, QBX) or
//                              the idle codes 3F D5 FC 55 in turn (QC, QCX)
// Device actions:
//   phase <bytes>              the stream starts this many bytes into its first frame (time 0)
//   idle <hex> <hex>           QB, QBX: the idle pattern idle lines send, first and second
//                              channel (default 55 55); for the whole stream
//   signal <A|B> <text>        QB, QBX: the characters on that signalling channel, one per
//                              frame from then on, then idle again; \xNN stands for any byte
//   broken <ms> [every=<n>]    every n-th frame (default 2) is broken while it lasts: QB, QBX
//                              lose their second sync byte, QC, QCX the last data byte
//   zeros <ms>                 QB, QBX: every byte of the stream is 0 while it lasts
//   unplug                     the recorder is pulled out: the stream ends
// Device actions of the configurable recorders (QBX, QCX; ConfigResponder.h):
//   config <hex>               the configuration the recorder answers with from then on (27
//                              bytes, 54 hexadecimal digits) until a write or another config
//   answers <all|queries|none> from then on the recorder answers every command (the default),
//                              answers queries but ignores writes, or answers nothing
//
// Audio bytes never take the values that frame the stream (0xFF) or mean idle (the pattern, or
// the idle codes), so a line is idle exactly when the scenario says so, nor 'A' (0x41), so "ANS"
// comes only with a recorder's answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::emu {

enum class DigitalFraming { Qb, Qc };  // QB and QBX share the framing, QC and QCX too

struct DigitalScenarioEvent {
  enum class Action { kOn, kOff, kPhase, kIdle, kSignal, kBroken, kZeros, kUnplug, kConfig, kAnswers };

  std::chrono::milliseconds at{0};
  int line = -1;  // 0-based: QB line - 1; QC 2 x (pair - 1) + side - 1; -1 for the device
  Action action = Action::kOn;
  std::chrono::milliseconds duration{0};  // broken, zeros
  int every = 2;                           // broken
  int value = 0;                           // phase; signal: channel 0 (A) or 1 (B); answers: AnswerMode
  std::uint8_t idle[2] = {0x55, 0x55};     // idle
  std::string text;                        // signal: the characters; config: the bytes

  bool operator==(const DigitalScenarioEvent&) const = default;
};

struct DigitalScenario {
  DigitalFraming framing = DigitalFraming::Qb;
  std::vector<DigitalScenarioEvent> events;  // sorted by time
};

// nullopt with "line N: reason" when the text is not a scenario of this framing.
std::optional<DigitalScenario> ParseDigitalScenario(DigitalFraming framing, std::string_view text, std::string& error);

}  // namespace vl::emu
