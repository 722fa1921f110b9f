#include "service/Qt4Stream.h"

#include "common/Names.h"
#include "service/CallerIdDecoder.h"

namespace vl {

QT4::QT4(const CaptureContext& context, std::string serial, bool usbMode, std::string address)
    : context_(context),
      serial_(std::move(serial)),
      usbMode_(usbMode),
      address_(std::move(address)),
      lineFiles_(context.serverFolder, context.serviceFolder, serial_, context.shared->qtLineFiles),
      voice_(context.managerFolder, serial_, context.log, *context.clock, context.shared->qt4VoiceCounter) {
  if (!usbMode_) voice_.SetSender(&context_.shared->voiceSenders.Add(address_, context_.log));
  const auto tempData = context_.managerFolder / names::kTempData;
  for (int line = 0; line < kLines; ++line) {
    detectors_[line] = std::make_unique<QtLineDetector>(line, static_cast<QtLineEvents&>(*this),
                                                        context_.syncMode != 0, QtLineRules::kQt4);
    recordings_[line] = std::make_unique<QtLineRecording>(
        tempData, serial_, line + 1, context_.log,
        [this](const std::filesystem::path& path) {
          // On the way out the rename runs here, so that nothing else finds the file still
          // marked '3' and renames it a second time.
          if (renameHere_ || !context_.renamer)
            FinishRename(path.parent_path(), path.filename().string(), context_.log, *context_.clock);
          else
            context_.renamer->Start(path);
        },
        *context_.clock);
  }
}

QT4::~QT4() { FinishAll(); }

void QT4::Frame(std::span<const std::uint8_t> frame) {
  if (frame.size() != kFrameSize) return;
  context_.shared->qt4Heartbeat.Beat(*context_.clock, context_.managerFolder, serial_);
  for (int i = 0; i < kSamplesPerLine; ++i)
    for (int line = 0; line < kLines; ++line) split_[line][i] = frame[i * kLines + line];
  const auto now = context_.clock->Now();
  for (int line = 0; line < kLines; ++line) detectors_[line]->OnSamples(split_[line], now);
}

void QT4::VoiceOutput() {
  std::array<Qt4Voice::LineCall, kLines> calls;
  for (int line = 0; line < kLines; ++line) calls[line] = {recordings_[line]->Open(), incoming_[line]};
  voice_.Output(calls);
}

void QT4::FinishAll() {
  renameHere_ = true;
  for (auto& recording : recordings_) recording->Finish();
  renameHere_ = false;
}

void QT4::StartRecording(int line, std::span<const std::uint8_t> firstAudio) {
  // An answer comes while the line is still ringing; an outgoing call and continuous recording
  // start in other states.
  incoming_[line] = detectors_[line]->CallState() == QtLineDetector::kRinging;
  if (firstAudio.empty())
    recordings_[line]->StartEmpty();
  else
    recordings_[line]->StartWithAudio(firstAudio);
}

void QT4::RecordAudio(int line, std::span<const std::uint8_t> samples) {
  for (std::uint8_t x : samples) recordings_[line]->AddSample(x);
}

void QT4::FinishRecording(int line) { recordings_[line]->Finish(); }

void QT4::WriteNumberFile(std::string_view number, bool incoming, int lineNumber) {
  lineFiles_.WriteNumberFile(number, incoming, lineNumber);
}
void QT4::WriteRingingFile(int line) { lineFiles_.WriteRingingFile(line); }
void QT4::WriteLineFreeFile(int line) { lineFiles_.WriteLineFreeFile(line); }

std::string QT4::ScanDtmfCallerId(int, std::span<const std::uint8_t> samples) {
  return vl::ScanDtmfCallerId(samples);
}

// Unlike a QT line, a QT4 line leaves no callerid dump.
std::string QT4::DecodeFskCallerId(int, std::span<const std::uint8_t> samples) {
  return vl::DecodeFskCallerId(samples);
}

void QT4::DialTone(int, std::span<const std::uint8_t> tone) {
  context_.shared->toneDump.AppendMarked(context_.managerFolder / (serial_ + std::string(names::kToneDumpSuffix)), {},
                                         tone);
}

}  // namespace vl
