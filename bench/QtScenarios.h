// The QT scenarios the QT and QT4 benchmarks play: a minute of four busy lines, and white noise
// at -22 dBm0 on every line to add, which no loudness gate can skip.
#pragma once

#include <chrono>

namespace vl::bench {

// Four busy lines: an outgoing call with keys, an incoming call with FSK caller ID answered
// after two rings, a long call that started before the stream did, and a line with DTMF caller
// ID that rings unanswered.
inline constexpr const char* kBusyQtLines =
    "0 1 on\n1000 1 dtmf 84951234567\n6000 1 speech 50000\n58000 1 off\n"
    "0 2 on\n500 2 ring 1000\n1900 2 clip mdmf:5551234567\n5500 2 ring 1000\n8000 2 speech 50000\n"
    "0 3 on\n0 3 speech 60000\n"
    "0 4 on\n800 4 clip dtmf:4957654321\n2700 4 ring 1500\n7700 4 ring 1500\n12700 4 ring 1500\n14700 4 off\n";
inline constexpr const char* kQtLineNoise =
    "0 1 noise 60000 1 level=-22\n0 2 noise 60000 2 level=-22\n0 3 noise 60000 3 level=-22\n"
    "0 4 noise 60000 4 level=-22\n";
inline constexpr std::chrono::milliseconds kQtScenarioLength{60000};

}  // namespace vl::bench
