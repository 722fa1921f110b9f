#include "service/QbLines.h"

#include "common/DeviceFileAccess.h"
#include "common/Names.h"
#include "common/platform/ExchangeFile.h"

namespace vl {
namespace {

constexpr DeviceFileKind kQb = DeviceFileKind::Qb;
// The device record is opened once per access, never retried: the frames do not wait.
constexpr OpenAttempts kOnce{1, {}};

}  // namespace

QbLines::QbLines(const CaptureContext& context, std::string serial, const QbLineRules& rules)
    : context_(context), serial_(std::move(serial)), rules_(rules) {
  idle_.fill(kIdle);
  lines_.reserve(kLines);
  for (int k = 0; k < kLines; ++k) lines_.emplace_back(context_, serial_, std::to_string(k + 1));
  record_ = FindDeviceRecord(context_.managerFolder, kQb, serial_);
  if (!record_ && context_.log)
    context_.log(serial_, "Устройство не найдено в файле QB: линии не записываются");
}

QbLines::~QbLines() { FinishAll(true); }

void QbLines::Refresh() {
  if (!record_) return;
  auto bytes = ReadDeviceRecord(context_.managerFolder / names::kDeviceFileQb, kQb, *record_, kOnce);
  auto record = bytes ? DeviceRecordView::Make(kQb, *bytes) : std::nullopt;
  if (!record) return;
  msk1_ = record->Msk1().value_or(0);
  msk2_ = record->Msk2().value_or(0);
  if (record->MskDetectRequest() == kMarkOn) detectRequest_ = true;
  for (std::size_t k = 0; k < kLines; ++k) named_[k] = !record->LineName(k).value_or("").empty();
  // A line nobody examines any more gets no audio: its conversation ends here.
  for (std::size_t k = 0; k < kLines; ++k)
    if (lines_[k].Recording() && !Examined(k)) lines_[k].Finish();
}

void QbLines::ReadNamedLines() {
  if (!record_) return;
  auto bytes = ReadDeviceRecord(context_.managerFolder / names::kDeviceFileQb, kQb, *record_, kOnce);
  auto record = bytes ? DeviceRecordView::Make(kQb, *bytes) : std::nullopt;
  if (!record) return;
  for (std::size_t k = 0; k < kLines; ++k) named_[k] = !record->LineName(k).value_or("").empty();
}

void QbLines::Detect(const std::uint8_t* audio) {
  if (pairCounts_.empty()) {
    pairCounts_.assign(65536, 0);
    pairOrder_.reserve(65536);
  }
  for (std::size_t k = 0; k < kLines; ++k) {
    if (!named_[k]) continue;
    const std::uint16_t pair = static_cast<std::uint16_t>(audio[2 * k] << 8 | audio[2 * k + 1]);
    if (pairCounts_[pair]++ == 0) pairOrder_.push_back(pair);
  }
  if (++detectFrames_ == rules_.detectFrames) EndDetection();
}

void QbLines::EndDetection() {
  if (!pairOrder_.empty()) {
    std::uint16_t best = pairOrder_.front();
    for (std::uint16_t pair : pairOrder_)
      if (pairCounts_[pair] > pairCounts_[best]) best = pair;
    if (auto name = MskFileName(serial_)) {
      const auto bytes = EncodeMskFile({static_cast<std::uint8_t>(best >> 8), static_cast<std::uint8_t>(best & 0xFF)});
      WriteExchangeFile(context_.managerFolder / *name, bytes);
    }
  }
  if (record_)
    WriteDeviceField(context_.managerFolder / names::kDeviceFileQb, kQb, *record_, kMskDetectRequestOffset,
                     std::string_view("-"), kOnce);
  for (std::uint16_t pair : pairOrder_) pairCounts_[pair] = 0;
  pairOrder_.clear();
  detectFrames_ = 0;
  detectRequest_ = false;
}

void QbLines::LineStep(const std::uint8_t* audio) {
  for (std::size_t k = 0; k < kLines; ++k) {
    if (!named_[k]) continue;
    const std::uint8_t b1 = audio[2 * k], b2 = audio[2 * k + 1];
    StereoRecording& line = lines_[k];
    int count = idle_[k];
    if (b1 == msk1_ || b2 == msk2_) {
      if (count != kIdle) {
        count = count >= rules_.idleSnapFrom ? kIdle : count + rules_.idleRise;
        if (count == kIdle && line.Recording()) line.Finish();
      }
    } else if (count != 0) {
      count = count >= 2001 ? count - rules_.activeFall : 0;
      if (count == 0 && !line.Recording()) line.Start();
    }
    idle_[k] = static_cast<std::uint16_t>(count);
    if (line.Recording()) line.Store(b1, b2);
  }
  flushCount_ += 2;
  if (flushCount_ >= static_cast<int>(StereoRecording::kAppendBytes)) {
    for (auto& line : lines_) line.Append();
    flushCount_ = 0;
  }
}

void QbLines::FinishAll(bool renameNow) {
  for (auto& line : lines_) line.Finish(renameNow);
}

}  // namespace vl
