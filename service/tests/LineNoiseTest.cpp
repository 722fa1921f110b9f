// Dialled digits and caller ID on noisy lines, side by side with spandsp's receivers on the
// same samples: white noise over the whole band beneath the signal, 8-bit QT samples.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "service/CallerIdDecoder.h"
#include "service/DialDigitCollector.h"
#include "service/DtmfReceiver.h"
#include "service/tests/LineSignals.h"
#include "tests/support/BuildTree.h"
#include "tests/support/TempDir.h"
#include "tools/recorder-emulator/CallerIdGenerator.h"

namespace vl {
namespace {

std::string Collect(std::span<const std::uint8_t> samples) {
  DialDigitCollector collector;
  std::string digits;
  for (std::size_t at = 0; at < samples.size(); at += 2000) {
    collector.Collect(samples.subspan(at, std::min<std::size_t>(2000, samples.size() - at)), digits);
  }
  return digits;
}

// 240 keys, each tone at -10 dBm0, 50 ms on and 50 ms off, with noise from 20 dB to 2 dB below a
// tone: ours reads every key wherever spandsp does, and every key down to 8 dB below a tone.
TEST(NoisyLine, DialledKeysAgainstSpandsp) {
  std::string keys;
  for (int i = 0; i < 20; ++i) keys += "123456789*0#";
  std::printf("noise dBm0 | ours found/extra | spandsp found/extra\n");
  for (int noise = -30; noise <= -12; noise += 2) {
    test::Pcm pcm(800, 0);
    const test::Pcm tones = test::SpandspKeys(keys, -10, 0, 50, 50);
    pcm.insert(pcm.end(), tones.begin(), tones.end());
    pcm.resize(pcm.size() + 800, 0);
    test::AddSpandspNoise(pcm, static_cast<float>(noise), 1000 - noise);
    const auto samples = test::ToQt(pcm);
    const std::string ours = Collect(samples), theirs = test::SpandspDtmfKeys(samples);
    const int oursFound = test::KeysFound(keys, ours), theirsFound = test::KeysFound(keys, theirs);
    std::printf("%d | %d/%zu | %d/%zu\n", noise, oursFound, ours.size() - oursFound, theirsFound,
                theirs.size() - theirsFound);
    EXPECT_GE(oursFound, theirsFound) << noise;
    EXPECT_EQ(ours.size(), static_cast<std::size_t>(oursFound)) << "keys read that were not sent, noise " << noise;
    if (noise <= -18) {
      EXPECT_EQ(ours, keys) << noise;
    }
  }
}

// Every message (SDMF and MDMF) at the 24 alignments within a sample and the three bit rates,
// the signal at -13.5 dBm0, over signal-to-noise ratios from 16 dB down: the lowest ratio at
// which ours still reads every number is within 2 dB of spandsp's.
TEST(NoisyLine, FskCallerIdAgainstSpandsp) {
  const std::string numbers[] = {"5551234567", "0987654321", "8005550199"};
  constexpr double kLevel = -13.5;
  constexpr int kMessages = 2 * 3 * 24;
  int oursAll = 99, theirsAll = 99;  // the lowest ratio down to which every message was read
  bool oursSoFar = true, theirsSoFar = true;
  std::printf("SNR dB | ours | spandsp (of %d)\n", kMessages);
  for (int snr = 16; snr >= 2; --snr) {
    int ours = 0, theirs = 0, seed = 0;
    for (bool sdmf : {true, false})
      for (double rate : {1188.0, 1200.0, 1212.0})
        for (int k = 0; k < 24; ++k) {
          const std::string& number = numbers[k % 3];
          emu::FskSettings s;
          s.bitRate = rate;
          s.amplitude = test::SinePeak(kLevel);
          s.startDelay = k / 24.0;
          s.startPhase = 1.3 * k;
          const auto message = sdmf ? emu::SdmfMessage("12250930", number)
                                    : emu::MdmfMessage(std::vector<emu::MdmfParameter>{
                                          {emu::kMdmfDateTime, "12250930"}, {emu::kMdmfNumber, number}});
          std::vector<double> x = emu::Silence(500);
          emu::Append(x, emu::FskCallerIdSignal(message, s));
          emu::Append(x, emu::Silence(300));
          test::AddSpandspNoise(x, static_cast<float>(kLevel - snr), 7919 * snr + ++seed);
          const auto samples = test::ToQt(x);
          ours += DecodeFskCallerId(samples) == number;
          theirs += test::SpandspCallerIdNumber(samples) == number;
        }
    std::printf("%d | %d | %d\n", snr, ours, theirs);
    oursSoFar = oursSoFar && ours == kMessages;
    theirsSoFar = theirsSoFar && theirs == kMessages;
    if (oursSoFar) oursAll = snr;
    if (theirsSoFar) theirsAll = snr;
  }
  std::printf("every message down to: ours %d dB, spandsp %d dB\n", oursAll, theirsAll);
  EXPECT_LE(oursAll, theirsAll + 2);
}

// Talk-off: espeak-ng's formant speech in twelve voices (men's and women's, English and
// Russian, pitches across the synthesiser's range), about 24 minutes, each at -12 and at
// -20 dBm0, on a quiet line and under noise at -22 dBm0: no key. spandsp's count is shown.
TEST(NoisyLine, NoKeysInSpeech) {
  struct Voice {
    const char* name;
    const char* text;
    int pitch, speed;
  };
  const Voice voices[] = {
      {"en-us", "en", 50, 175},     {"en+f3", "en", 60, 160},     {"en-gb+m3", "en", 20, 190},
      {"en+f4", "en", 90, 150},     {"en-us+klatt", "en", 40, 170}, {"en+f2", "en", 75, 180},
      {"ru", "ru", 45, 170},        {"ru+f2", "ru", 65, 160},     {"ru+m4", "ru", 10, 185},
      {"ru+f5", "ru", 99, 155},     {"ru+klatt3", "ru", 35, 175}, {"ru+f1", "ru", 80, 165},
  };
  const std::filesystem::path data = test::SourceDir() / "service/tests/data";
  test::TempDir scratch;
  double seconds = 0;
  int ours = 0, theirs = 0;
  std::string oursKeys;
  for (const Voice& v : voices) {
    const test::Pcm speech = test::Spoken(v.name, v.pitch, v.speed, data / (std::string("speech-") + v.text + ".txt"),
                                          scratch / "speech.raw");
    ASSERT_GT(speech.size(), 60u * 8000) << v.name << ": espeak-ng and sox speak the text (scripts/install-deps)";
    seconds += static_cast<double>(speech.size()) / 8000;
    for (double level : {-12.0, -20.0})
      for (bool noisy : {false, true}) {
        std::vector<double> x = test::AtLevel(speech, level);
        if (noisy) test::AddSpandspNoise(x, -22, static_cast<int>(level) * 7 + v.pitch);
        const auto samples = test::ToQt(x);
        DtmfReceiver receiver;
        std::vector<DtmfReceiver::Key> keys;
        receiver.Feed(samples, keys);
        for (const auto& k : keys) oursKeys += k.key;
        if (!keys.empty()) std::printf("%s level %.0f noisy %d: %zu keys\n", v.name, level, noisy, keys.size());
        ours += static_cast<int>(keys.size());
        theirs += static_cast<int>(test::SpandspDtmfKeys(samples).size());
      }
  }
  std::printf("speech %.1f min (x4): ours %d keys, spandsp %d keys\n", seconds / 60, ours, theirs);
  EXPECT_GE(seconds, 20 * 60);
  EXPECT_EQ(oursKeys, "");
}

}  // namespace
}  // namespace vl
