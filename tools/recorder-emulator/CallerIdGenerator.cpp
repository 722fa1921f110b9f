#include "tools/recorder-emulator/CallerIdGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

namespace vl::emu {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

void PushWord(std::vector<std::uint8_t>& bits, std::uint8_t word) {
  bits.push_back(0);
  for (int b = 0; b < 8; ++b) bits.push_back((word >> b) & 1);
  bits.push_back(1);
}

std::vector<std::uint8_t> Finish(std::vector<std::uint8_t> message) {
  message.push_back(CallerIdChecksum(message));
  return message;
}

}  // namespace

std::uint8_t CallerIdChecksum(std::span<const std::uint8_t> words) {
  unsigned sum = 0;
  for (std::uint8_t w : words) sum += w;
  return static_cast<std::uint8_t>(-sum & 0xFF);
}

std::vector<std::uint8_t> SdmfMessage(std::string_view dateTime, std::string_view number) {
  if (dateTime.size() != 8 || dateTime.size() + number.size() > 255)
    throw std::invalid_argument("SDMF: date and time must be 8 characters, the message at most 255");
  std::vector<std::uint8_t> m{kSdmfCallerId, static_cast<std::uint8_t>(dateTime.size() + number.size())};
  m.insert(m.end(), dateTime.begin(), dateTime.end());
  m.insert(m.end(), number.begin(), number.end());
  return Finish(std::move(m));
}

std::vector<std::uint8_t> MdmfMessage(std::span<const MdmfParameter> parameters) {
  std::vector<std::uint8_t> m{kMdmfCallerId, 0};
  for (const MdmfParameter& p : parameters) {
    if (p.value.size() > 255) throw std::invalid_argument("MDMF: parameter longer than 255");
    m.push_back(p.type);
    m.push_back(static_cast<std::uint8_t>(p.value.size()));
    m.insert(m.end(), p.value.begin(), p.value.end());
  }
  if (m.size() - 2 > 255) throw std::invalid_argument("MDMF: message longer than 255");
  m[1] = static_cast<std::uint8_t>(m.size() - 2);
  return Finish(std::move(m));
}

std::vector<std::uint8_t> FskBurstBits(std::span<const std::uint8_t> message, const FskSettings& s) {
  std::vector<std::uint8_t> bits;
  for (int i = 0; i < s.seizureBits; ++i) bits.push_back(i & 1);
  bits.insert(bits.end(), std::max(0, s.markBits), 1);
  for (std::uint8_t word : message) {
    PushWord(bits, word);
    bits.insert(bits.end(), std::max(0, s.marksBetweenWords), 1);
  }
  bits.insert(bits.end(), std::max(0, s.trailingMarkBits), 1);
  return bits;
}

std::vector<double> FskSignal(std::span<const std::uint8_t> bits, const FskSettings& s) {
  const double bitSamples = kSignalRate / s.bitRate;
  const double end = s.startDelay + bits.size() * bitSamples;
  std::vector<double> out(static_cast<std::size_t>(std::ceil(std::max(0.0, end))), 0.0);
  // Carrier phase at the start of each bit, so that every sample is computed from its own
  // exact time and the phase never jumps at a bit edge.
  std::vector<double> phaseAt(bits.size() + 1, s.startPhase);
  for (std::size_t k = 0; k < bits.size(); ++k) {
    double f = bits[k] ? s.markHz : s.spaceHz;
    phaseAt[k + 1] = std::fmod(phaseAt[k] + kTwoPi * f * bitSamples / kSignalRate, kTwoPi);
  }
  for (std::size_t n = 0; n < out.size(); ++n) {
    double t = static_cast<double>(n) - s.startDelay;
    if (t < 0) continue;
    auto k = static_cast<std::size_t>(t / bitSamples);
    if (k >= bits.size()) break;
    double f = bits[k] ? s.markHz : s.spaceHz;
    out[n] = s.amplitude * std::sin(phaseAt[k] + kTwoPi * f * (t - k * bitSamples) / kSignalRate);
  }
  return out;
}

std::vector<double> FskCallerIdSignal(std::span<const std::uint8_t> message, const FskSettings& s) {
  return FskSignal(FskBurstBits(message, s), s);
}

std::vector<double> DtmfSignal(std::string_view symbols, const DtmfSettings& s) {
  static constexpr std::string_view kKeys = "123A456B789C*0#D";
  static constexpr double kLow[] = {697, 770, 852, 941};
  static constexpr double kHigh[] = {1209, 1336, 1477, 1633};
  const auto tone = static_cast<std::size_t>(std::lround(s.toneMs * kSignalRate / 1000));
  const auto pause = static_cast<std::size_t>(std::lround(s.pauseMs * kSignalRate / 1000));
  const double highAmplitude = s.lowAmplitude * std::pow(10.0, s.twistDb / 20);
  std::vector<double> out;
  for (char c : symbols) {
    std::size_t key = kKeys.find(c);
    if (key == std::string_view::npos) throw std::invalid_argument("DTMF: no such key");
    double fl = kLow[key / 4] * (1 + s.frequencyError);
    double fh = kHigh[key % 4] * (1 + s.frequencyError);
    for (std::size_t n = 0; n < tone; ++n) {
      double t = static_cast<double>(n) / kSignalRate;
      out.push_back(s.lowAmplitude * std::sin(kTwoPi * fl * t) + highAmplitude * std::sin(kTwoPi * fh * t));
    }
    out.insert(out.end(), pause, 0.0);
  }
  return out;
}

std::vector<double> Silence(double ms) {
  return std::vector<double>(static_cast<std::size_t>(std::lround(ms * kSignalRate / 1000)), 0.0);
}

void Append(std::vector<double>& a, std::span<const double> b) { a.insert(a.end(), b.begin(), b.end()); }

void AddWhiteNoise(std::span<double> signal, double rms, std::uint32_t seed) {
  std::mt19937 gen(seed);
  // 32 random bits to (0, 1], never 0 so the logarithm stays finite.
  auto uniform = [&gen] { return (static_cast<double>(gen()) + 1.0) / 4294967296.0; };
  for (std::size_t n = 0; n < signal.size(); n += 2) {
    double r = rms * std::sqrt(-2.0 * std::log(uniform()));
    double a = kTwoPi * uniform();
    signal[n] += r * std::cos(a);
    if (n + 1 < signal.size()) signal[n + 1] += r * std::sin(a);
  }
}

std::vector<std::uint8_t> ToQtSamples(std::span<const double> signal) {
  std::vector<std::uint8_t> out(signal.size());
  for (std::size_t n = 0; n < signal.size(); ++n) {
    double v = std::round(128.0 + 128.0 * signal[n]);
    out[n] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 253.0));
  }
  return out;
}

}  // namespace vl::emu
