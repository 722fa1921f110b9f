#include "service/QbSignalDecoder.h"

#include "common/platform/ExchangeFile.h"

namespace vl {
namespace {

constexpr std::uint8_t kCodeMarker = 24;
constexpr std::uint8_t kFirstTextMarker = 'p';
constexpr std::uint8_t kSecondTextMarker = 'l';

bool Bit(std::uint8_t byte, int n) { return (byte >> n) & 1; }

// One step of the flag search: a zero bit after exactly six ones marks the boundary after it.
void Walk(std::uint8_t byte, int& run, int& result) {
  for (int n = 0; n < 8; ++n) {
    if (Bit(byte, n)) {
      ++run;
    } else {
      if (run == 6) result = n + 1;
      run = 0;
    }
  }
}

}  // namespace

int FindAlignment(std::uint8_t previous, std::uint8_t current) {
  int result = -1, run = 0;
  Walk(previous, run, result);
  Walk(current, run, result);
  if (result == -1) {
    run = 0;
    Walk(previous, run, result);
    Walk(previous, run, result);
  }
  return result == 8 ? 0 : result;
}

std::uint8_t ExtractCharacter(std::uint8_t previous, std::uint8_t current, int offset) {
  std::uint8_t v = 0;
  for (int n = 0; n < offset; ++n) v |= static_cast<std::uint8_t>(Bit(previous, offset - 1 - n) << n);
  for (int n = offset; n < 8; ++n) v |= static_cast<std::uint8_t>(Bit(current, 7 + offset - n) << n);
  return v;
}

std::uint8_t ExtractCode(std::uint8_t previous, std::uint8_t current, int offset) {
  std::uint8_t v = ExtractCharacter(previous, current, offset) & 0x7F;
  if (v == '/') return 30;
  return v > 31 ? 0 : v;
}

void QbSignalDecoder::HandleSignalling(std::uint8_t a, std::uint8_t b) {
  if (SkipFirstPair) {
    SkipFirstPair = false;
    return;
  }
  Handle(ChannelA, a);
  Handle(ChannelB, b);
  ChannelA.PrevByte = a;
  ChannelB.PrevByte = b;
}

void QbSignalDecoder::Handle(Channel& c, std::uint8_t byte) {
  if (byte == c.PrevByte) {
    if (c.RepeatCount < kIdleRepeats) {
      ++c.RepeatCount;
    } else {
      // Idle: every further equal byte resets the channel again.
      c.BitOffset = -1;
      c.FirstText.clear();
      c.SecondText.clear();
      c.Code = 0;
      c.CodeCountdown = 0;
      c.CollectingFirst = c.CollectingSecond = c.CodePending = false;
      c.NeedsAlignment = true;
    }
  } else {
    if (c.NeedsAlignment) {
      c.BitOffset = FindAlignment(c.PrevByte, byte);
      c.NeedsAlignment = false;
    }
    c.RepeatCount = 0;
  }
  if (c.BitOffset == -1) return;

  const std::uint8_t ch = ExtractCharacter(c.PrevByte, byte, c.BitOffset);
  if (ch == kCodeMarker) {
    c.CodePending = true;
    c.CodeCountdown = 0;
  } else if (ch == kSecondTextMarker) {
    c.CollectingSecond = true;
  } else if (ch == kFirstTextMarker) {
    c.CollectingFirst = true;
  }
  const bool digit = ch >= '0' && ch <= '9';
  auto collect = [&](bool& collecting, std::string& text) {
    if (!collecting) return;
    if (digit) {
      text += static_cast<char>(ch);
    } else if (!text.empty()) {
      collecting = false;
      WriteTest(c);
    }
  };
  collect(c.CollectingFirst, c.FirstText);
  collect(c.CollectingSecond, c.SecondText);
  if (c.CodePending && ++c.CodeCountdown == 5) {
    c.Code = ExtractCode(c.PrevByte, byte, c.BitOffset);
    WriteTest(c);
    c.CodePending = false;
    c.CodeCountdown = 0;
  }
}

void QbSignalDecoder::WriteTest(const Channel& c) {
  if (c.FirstText.empty() || c.SecondText.empty() || c.Code == 0 || !sink_) return;
  sink_(DchRecord{c.Code, c.FirstText, c.SecondText});
}

QbSignalDecoder::DchSink DchFileWriter(const CaptureContext& context, ExchangeCounter& counter, std::string serial) {
  return [folder = context.serviceFolder, &counter, serial = std::move(serial)](const DchRecord& record) {
    const int n = counter.Take();
    if (auto name = BuildDchFileName({serial, n})) WriteExchangeFile(folder / *name, EncodeDchRecord(record));
  };
}

}  // namespace vl
