// The signalling of QB and QBX recorders: besides the audio of its 30 lines, every frame carries
// one byte of each of two serial bit streams, channels A and B. The decoder finds the character
// boundary of each stream after an idle stretch, takes one eight-bit character per frame and
// watches three markers: digits after 'p' make the first text, digits after 'l' the second, and
// the fourth character after the character 24 is a code. Once a channel holds a code and both
// texts, each further completion hands a call-data record on (the dch file, written by the
// owner with its family's counter).
//
// Bit order: the earliest bit of a byte is bit 7; a character goes out least significant bit
// first and may start inside the previous byte (its boundary, 0..7, is the number of its bits
// carried by the previous byte).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/DchRecord.h"
#include "common/ExchangeCounter.h"
#include "service/CaptureContext.h"

namespace vl {

// Boundary found from the previous and the current byte after an idle stretch, or -1: the
// last place where exactly six one bits are followed by a zero bit, walking bits 0..7 of the
// previous byte, then of the current one (then, with no match, twice over the previous byte).
int FindAlignment(std::uint8_t previous, std::uint8_t current);
// The character at boundary `offset` (0..7).
std::uint8_t ExtractCharacter(std::uint8_t previous, std::uint8_t current, int offset);
// The code the character carries: 0..31, '/' stands for 30, anything above 31 is 0 (none).
std::uint8_t ExtractCode(std::uint8_t previous, std::uint8_t current, int offset);

class QbSignalDecoder {
 public:
  using DchSink = std::function<void(const DchRecord&)>;

  explicit QbSignalDecoder(DchSink sink) : sink_(std::move(sink)) {}

  // Once per frame with its two signalling bytes. Texts grow by single digits; nothing else
  // allocates.
  void HandleSignalling(std::uint8_t a, std::uint8_t b);

 private:
  static constexpr std::uint8_t kIdleRepeats = 20;

  struct Channel {
    std::uint8_t PrevByte = 0;
    std::uint8_t RepeatCount = 0;
    bool NeedsAlignment = false;
    int BitOffset = -1;
    std::uint8_t Code = 0;
    std::string FirstText, SecondText;
    bool CollectingFirst = false, CollectingSecond = false;
    bool CodePending = false;
    std::uint8_t CodeCountdown = 0;
  };

  void Handle(Channel& channel, std::uint8_t byte);
  void WriteTest(const Channel& channel);

  DchSink sink_;
  bool SkipFirstPair = true;
  Channel ChannelA, ChannelB;
};

// The sink that writes each record as "dch" + serial + N into the service folder, N taken from
// the family's counter (which advances even when the file cannot be written).
QbSignalDecoder::DchSink DchFileWriter(const CaptureContext& context, ExchangeCounter& counter, std::string serial);

}  // namespace vl
