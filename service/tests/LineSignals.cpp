#include "service/tests/LineSignals.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

extern "C" {
#include <spandsp.h>
}

namespace vl::test {

Pcm SpandspKeys(std::string_view keys, int level, int twist, int onMs, int offMs) {
  dtmf_tx_state_t* tx = dtmf_tx_init(nullptr);
  dtmf_tx_set_level(tx, level, twist);
  dtmf_tx_set_timing(tx, onMs, offMs);
  Pcm pcm;
  // The transmitter queues a few dozen keys at most.
  for (std::size_t at = 0; at < keys.size(); at += 16) {
    const std::string text(keys.substr(at, 16));
    dtmf_tx_put(tx, text.c_str(), -1);
    std::int16_t block[160];
    for (int n; (n = dtmf_tx(tx, block, 160)) > 0;) pcm.insert(pcm.end(), block, block + n);
  }
  dtmf_tx_free(tx);
  return pcm;
}

void AddSpandspNoise(Pcm& pcm, float dBm0, int seed) {
  awgn_state_t* noise = awgn_init_dbm0(nullptr, seed, dBm0);
  for (auto& v : pcm) v = static_cast<std::int16_t>(std::clamp(v + awgn(noise), -32768, 32767));
  awgn_free(noise);
}

void AddSpandspNoise(std::vector<double>& signal, float dBm0, int seed) {
  awgn_state_t* noise = awgn_init_dbm0(nullptr, seed, dBm0);
  for (auto& v : signal) v += awgn(noise) / 32768.0;
  awgn_free(noise);
}

namespace {
std::uint8_t QtSample(double value) {
  // The recorders' byte: 128 + 128 x value, kept off the frame marker 0xFE.
  return static_cast<std::uint8_t>(std::clamp(std::round(128.0 + 128.0 * value), 0.0, 253.0));
}
}  // namespace

std::vector<std::uint8_t> ToQt(std::span<const std::int16_t> pcm) {
  std::vector<std::uint8_t> out(pcm.size());
  std::transform(pcm.begin(), pcm.end(), out.begin(), [](std::int16_t v) { return QtSample(v / 32768.0); });
  return out;
}

std::vector<std::uint8_t> ToQt(std::span<const double> signal) {
  std::vector<std::uint8_t> out(signal.size());
  std::transform(signal.begin(), signal.end(), out.begin(), QtSample);
  return out;
}

Pcm FromQt(std::span<const std::uint8_t> samples) {
  Pcm pcm(samples.size());
  std::transform(samples.begin(), samples.end(), pcm.begin(),
                 [](std::uint8_t x) { return static_cast<std::int16_t>((x - 128) * 256); });
  return pcm;
}

std::string SpandspDtmfKeys(std::span<const std::uint8_t> samples) {
  Pcm pcm = FromQt(samples);
  std::string keys;
  dtmf_rx_state_t* rx = dtmf_rx_init(
      nullptr, [](void* user, const char* digits, int len) { static_cast<std::string*>(user)->append(digits, len); },
      &keys);
  for (std::size_t at = 0; at < pcm.size(); at += 160) {
    dtmf_rx(rx, pcm.data() + at, static_cast<int>(std::min<std::size_t>(160, pcm.size() - at)));
  }
  dtmf_rx_free(rx);
  return keys;
}

namespace {
// The number of a CLASS message as adsi_rx delivers it: type, length and body, the checksum
// already checked and taken off.
std::string CallingNumber(const std::uint8_t* msg, int len) {
  if (len < 2 || msg[1] + 2 != len) return "";
  const std::uint8_t* body = msg + 2;
  const int bodyLength = msg[1];
  if (msg[0] == CLASS_SDMF_CALLERID) {
    if (bodyLength <= 8) return "";
    return std::string(reinterpret_cast<const char*>(body) + 8, static_cast<std::size_t>(bodyLength - 8));
  }
  if (msg[0] == CLASS_MDMF_CALLERID) {
    for (int at = 0; at + 2 <= bodyLength;) {
      const int type = body[at], size = body[at + 1];
      if (at + 2 + size > bodyLength) break;
      if (type == MCLASS_CALLER_NUMBER) return std::string(reinterpret_cast<const char*>(body) + at + 2, size);
      at += 2 + size;
    }
  }
  return "";
}
}  // namespace

std::string SpandspCallerIdNumber(std::span<const std::uint8_t> samples) {
  Pcm pcm = FromQt(samples);
  std::string number;
  adsi_rx_state_t* rx = adsi_rx_init(
      nullptr, ADSI_STANDARD_CLASS,
      [](void* user, const std::uint8_t* msg, int len) {
        auto& out = *static_cast<std::string*>(user);
        if (out.empty()) out = CallingNumber(msg, len);
      },
      &number);
  for (std::size_t at = 0; at < pcm.size(); at += 160) {
    adsi_rx(rx, pcm.data() + at, static_cast<int>(std::min<std::size_t>(160, pcm.size() - at)));
  }
  adsi_rx_free(rx);
  return number;
}

Pcm Spoken(const std::string& voice, int pitch, int wordsPerMinute, const std::filesystem::path& text,
           const std::filesystem::path& scratch) {
  const std::string command = "espeak-ng -v '" + voice + "' -p " + std::to_string(pitch) + " -s " +
                              std::to_string(wordsPerMinute) + " -f '" + text.string() +
                              "' --stdout | sox -t wav - -t raw -e signed-integer -b 16 -c 1 -r 8000 '" +
                              scratch.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(scratch, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Pcm pcm(bytes.size() / 2);
  std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  return pcm;
}

std::vector<double> AtLevel(std::span<const std::int16_t> pcm, double dBm0) {
  double squares = 0;
  for (std::int16_t v : pcm) squares += static_cast<double>(v) * v;
  const double rms = std::sqrt(squares / static_cast<double>(std::max<std::size_t>(pcm.size(), 1))) / 32768.0;
  const double gain = rms > 0 ? SinePeak(dBm0) / std::sqrt(2.0) / rms : 0;
  std::vector<double> out(pcm.size());
  std::transform(pcm.begin(), pcm.end(), out.begin(), [gain](std::int16_t v) { return gain * v / 32768.0; });
  return out;
}

double SineDbm0(double peak) { return 20 * std::log10(peak) + 3.14; }
double SinePeak(double dBm0) { return std::pow(10.0, (dBm0 - 3.14) / 20); }

int KeysFound(std::string_view expected, std::string_view got) {
  std::vector<int> row(got.size() + 1, 0), next(got.size() + 1, 0);
  for (char e : expected) {
    for (std::size_t j = 0; j < got.size(); ++j) {
      next[j + 1] = e == got[j] ? row[j] + 1 : std::max(row[j + 1], next[j]);
    }
    std::swap(row, next);
  }
  return row[got.size()];
}

}  // namespace vl::test
