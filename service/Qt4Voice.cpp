#include "service/Qt4Voice.h"

#include <algorithm>

#include "common/LineMessageFile.h"
#include "common/Names.h"
#include "common/WavHeader.h"
#include "common/platform/Cp1251.h"
#include "common/platform/WholeFile.h"

namespace vl {

namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t kUsbHead[] = {0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 'V'};
constexpr std::size_t kUsbCounterAt = 7, kUsbMaskAt = 8, kUsbSamplesAt = 9;
constexpr std::size_t kNetCounterAt = 0, kNetMaskAt = 1, kNetSamplesAt = 2;

// Whether path lies below folder; both are canonical.
bool Inside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
    if (p == path.end() || *p != *f) return false;
  return p != path.end();
}

}  // namespace

std::optional<MessageAudio> LoadLineMessage(const fs::path& messageFile, const fs::path& messagesFolder,
                                            std::string& refused) {
  refused.clear();
  std::error_code ec;
  auto bytes = ReadWholeFile(messageFile, 4 + kMaxLineMessagePath + 1, ec);
  if (!bytes) {
    if (ec != std::errc::no_such_file_or_directory) refused = messageFile.string() + ": " + ec.message();
    return std::nullopt;
  }
  auto decoded = DecodeLineMessageFile(*bytes);
  if (!decoded) {
    refused = messageFile.string() + ": " + decoded.error();
    return std::nullopt;
  }
  const fs::path wav = Cp1251ToUtf8(decoded->WavPath);
  const std::string named = wav.string();
  if (!wav.is_absolute()) {
    refused = "путь не полный: " + named;
    return std::nullopt;
  }
  const fs::path folder = fs::canonical(messagesFolder, ec);
  if (ec) {
    refused = "папка сообщений недоступна: " + messagesFolder.string() + ": " + ec.message();
    return std::nullopt;
  }
  // Links resolved, so neither the path nor a link in the folder leads out of it.
  const fs::path real = fs::canonical(wav, ec);
  if (ec) {
    refused = "нет файла: " + named;
    return std::nullopt;
  }
  if (!Inside(real, folder)) {
    refused = "файл вне папки " + folder.string() + ": " + named;
    return std::nullopt;
  }
  if (!fs::is_regular_file(real, ec)) {
    refused = "не обычный файл: " + named;
    return std::nullopt;
  }
  auto audio = ReadWholeFile(real, kMaxMessageFileSize, ec);
  if (!audio) {
    refused = (ec == std::errc::file_too_large ? "файл больше 16 МБ: " : "файл не читается: ") + named;
    return std::nullopt;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(audio->data());
  auto layout = ParseWaveLayout(std::span(data, audio->size()));
  if (!layout) {
    refused = "не файл WAV (" + layout.error() + "): " + named;
    return std::nullopt;
  }
  const WaveFormat& f = layout->format;
  if (f.formatTag != 1 || f.channels != 1 || f.samplesPerSec != 8000 || f.bitsPerSample != 8) {
    refused = "не 8 бит моно 8000 Гц: " + named;
    return std::nullopt;
  }
  MessageAudio message;
  message.delaySeconds = decoded->DelaySeconds;
  message.samples.assign(data + layout->dataOffset, data + layout->dataOffset + layout->dataSize);
  return message;
}

Qt4Voice::Qt4Voice(fs::path managerFolder, std::string serial, LogSink log, Clock& clock,
                   std::atomic<std::uint8_t>& counter)
    : managerFolder_(std::move(managerFolder)),
      messagesFolder_(managerFolder_ / names::kMessagesFolder),
      serial_(std::move(serial)),
      log_(std::move(log)),
      clock_(clock),
      counter_(counter) {}

void Qt4Voice::LineActive(int line) { lines_[line].activeAt = clock_.Now(); }

void Qt4Voice::LineReleased(int line) {
  Line& l = lines_[line];
  l.loaded = false;
  l.message = {};
  l.pos = 0;
}

void Qt4Voice::Load(int line, bool incoming) {
  Line& l = lines_[line];
  l.loaded = true;
  l.pos = 0;
  l.message = {};
  auto name = LineMessageFileName(serial_, std::to_string(incoming ? line + 1 : line + 1 + kLines));
  if (!name) return;
  std::string refused;
  if (auto message = LoadLineMessage(managerFolder_ / *name, messagesFolder_, refused))
    l.message = std::move(*message);
  else if (!refused.empty() && log_)
    log_(serial_, "Сообщение линии " + std::to_string(line + 1) + " не воспроизводится: " + refused);
}

void Qt4Voice::Output(const std::array<LineCall, kLines>& calls) {
  std::uint8_t mask = 0;
  for (int line = 0; line < kLines; ++line) {
    if (calls[line].inCall) {
      mask |= static_cast<std::uint8_t>(1u << line);
      // Once per call: the message as its file and WAV are when the call begins.
      if (!lines_[line].loaded) Load(line, calls[line].incoming);
    } else if (lines_[line].loaded) {
      LineReleased(line);
    }
  }
  if (mask == 0) return;

  const auto now = clock_.Now();
  bool anyMessage = false, anyDue = false;
  for (int line = 0; line < kLines; ++line) {
    const Line& l = lines_[line];
    if (!calls[line].inCall || l.message.samples.empty()) continue;
    anyMessage = true;
    if (HasLeft(l) && now - l.activeAt >= std::chrono::seconds(l.message.delaySeconds)) anyDue = true;
  }
  if (!anyMessage || !anyDue) {
    idle_ = true;
    return;
  }
  // A network device takes one datagram at a time, except the first after a pause.
  if (!usb_ && (!sender_ || (!sender_->IsReady() && !idle_))) return;

  const std::size_t at = usb_ ? kUsbSamplesAt : kNetSamplesAt;
  for (int line = 0; line < kLines; ++line) {
    Line& l = lines_[line];
    // Every line with samples left goes on, due or not, so the lines keep in step.
    const bool plays = calls[line].inCall && HasLeft(l);
    for (std::size_t i = 0; i < kSamples; ++i)
      frame_[at + i * kLines + static_cast<std::size_t>(line)] = plays ? l.message.samples[l.pos + i] : 0;
    if (plays) l.pos += kSamples;
  }
  const std::uint8_t counter = counter_.fetch_add(1, std::memory_order_relaxed);
  if (usb_) {
    std::copy(std::begin(kUsbHead), std::end(kUsbHead), frame_.begin());
    frame_[kUsbCounterAt] = counter;
    frame_[kUsbMaskAt] = mask;
    usb_(frame_);
  } else {
    frame_[kNetCounterAt] = counter;
    frame_[kNetMaskAt] = mask;
    sender_->Queue(std::span<const std::uint8_t, kNetVoiceFrameSize>(frame_.data(), kNetVoiceFrameSize));
  }
  idle_ = false;
}

}  // namespace vl
