#include "service/QtCaptureThread.h"

#include <vector>

#include "common/DeviceFileAccess.h"
#include "common/Names.h"
#include "service/CallerIdDecoder.h"
#include "service/CallerIdDump.h"
#include "service/LeftoverRecordings.h"

namespace vl {
namespace {

constexpr DeviceFileKind kQt = DeviceFileKind::Qt;

}  // namespace

TGetQTThread::TGetQTThread(const CaptureContext& context, std::string serial, UsbDevice device)
    : CaptureThread(std::move(serial), context.clock),
      context_(context),
      device_(std::move(device)),
      lineFiles_(context.serverFolder, context.serviceFolder, Serial(), context.shared->qtLineFiles),
      detector_(std::make_unique<QtStreamDetector>(static_cast<QtLineEvents&>(*this), context.syncMode != 0)) {
  auto tempData = context_.managerFolder / names::kTempData;
  for (int line = 0; line < 4; ++line)
    lines_[line] = std::make_unique<QtLineRecording>(
        tempData, Serial(), line + 1, context_.log,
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

TGetQTThread::~TGetQTThread() { TerminateAndWait(); }

std::unique_ptr<TGetQTThread> TGetQTThread::Start(const CaptureContext& context, UsbBus& bus,
                                                  const std::string& serial) {
  auto thread = std::make_unique<TGetQTThread>(context, serial, OpenSerialDevice(bus, serial));
  thread->Resume();
  return thread;
}

void TGetQTThread::Log(std::string_view message) {
  if (context_.log) context_.log(Serial(), message);
}

void TGetQTThread::FindRecord() {
  record_ = FindDeviceRecord(context_.managerFolder, kQt, Serial());
}

void TGetQTThread::LineNamesDue() {
  // A device without a record has no named line, so nothing of it records.
  std::array<bool, 4> named{};
  if (record_) {
    if (auto bytes = ReadDeviceRecord(context_.managerFolder / names::kDeviceFileQt, kQt, *record_)) {
      if (auto record = DeviceRecordView::Make(kQt, *bytes))
        for (int line = 0; line < 4; ++line) named[line] = !record->LineName(line).value_or("").empty();
    } else {
      return;  // the file is busy: keep what was read last
    }
  }
  for (int line = 0; line < 4; ++line) detector_->SetNamed(line, named[line]);
}

void TGetQTThread::Heartbeat() {
  context_.shared->qtHeartbeat.Beat(*context_.clock, context_.managerFolder, Serial());
}

void TGetQTThread::Execute() {
  context_.clock->SleepFor(std::chrono::milliseconds(100), StopToken());
  FindRecord();
  std::vector<std::uint8_t> buffer(kReadSize);
  while (!Terminated()) {
    std::size_t got = 0;
    UsbStatus status = device_.Read(buffer.data(), buffer.size(), got);
    if (got > 0) {
      Heartbeat();
      detector_->Feed({buffer.data(), got}, context_.clock->Now());
    }
    if (status != UsbStatus::Ok) {
      Log("Ошибка передачи данных.");
      if (device_.Close() != UsbStatus::Ok) Log("Ошибка дескриптора");
      detector_->Flush(context_.clock->Now());
      FinishAll();
      FinishDeviceRecordings(context_.managerFolder, kQt, record_, Serial(), context_.log, *context_.clock);
      return;
    }
  }
  // Asked to end (service stop): nothing of the conversations in progress is lost.
  detector_->Flush(context_.clock->Now());
  FinishAll();
  device_.Close();
}

void TGetQTThread::FinishAll() {
  renameHere_ = true;
  for (auto& line : lines_) line->Finish();
}

void TGetQTThread::StartRecording(int line, std::span<const std::uint8_t> firstAudio) {
  if (firstAudio.empty())
    lines_[line]->StartEmpty();
  else
    lines_[line]->StartWithAudio(firstAudio);
}

void TGetQTThread::RecordAudio(int line, std::span<const std::uint8_t> samples) {
  for (std::uint8_t x : samples) lines_[line]->AddSample(x);
}

void TGetQTThread::FinishRecording(int line) { lines_[line]->Finish(); }

void TGetQTThread::WriteNumberFile(std::string_view number, bool incoming, int lineNumber) {
  lineFiles_.WriteNumberFile(number, incoming, lineNumber);
}
void TGetQTThread::WriteRingingFile(int line) { lineFiles_.WriteRingingFile(line); }
void TGetQTThread::WriteLineFreeFile(int line) { lineFiles_.WriteLineFreeFile(line); }

std::string TGetQTThread::ScanDtmfCallerId(int, std::span<const std::uint8_t> samples) {
  return vl::ScanDtmfCallerId(samples);
}

std::string TGetQTThread::DecodeFskCallerId(int, std::span<const std::uint8_t> samples) {
  context_.shared->callerIdDump.Append(context_.managerFolder / names::kCallerIdDump, samples);
  return vl::DecodeFskCallerId(samples);
}

void TGetQTThread::QualityChanged(int percent) {
  if (!record_) return;
  const std::uint8_t value = static_cast<std::uint8_t>(percent);
  WriteDeviceField(context_.managerFolder / names::kDeviceFileQt, kQt, *record_, LayoutOf(kQt).qualityOffset,
                   std::span<const std::uint8_t>(&value, 1), OpenAttempts{1, {}});
}

}  // namespace vl
