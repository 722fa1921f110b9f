#include "service/QtCaptureThread.h"

#include <atomic>
#include <vector>

#include "common/Names.h"
#include "common/platform/ExchangeFile.h"
#include "service/LeftoverRecordings.h"
#include "common/DeviceFileAccess.h"

namespace vl {
namespace {

constexpr DeviceFileKind kQt = DeviceFileKind::Qt;

// Heartbeat time of the whole QT family: with several devices, each 2000 ms one writes.
std::atomic<std::int64_t> gLastHeartbeat{-1000000};

}  // namespace

TGetQTThread::TGetQTThread(const CaptureContext& context, std::string serial, UsbDevice device)
    : CaptureThread(std::move(serial), context.clock),
      context_(context),
      device_(std::move(device)),
      lineFiles_(context.serverFolder, context.serviceFolder, Serial()) {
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
  UsbDevice device;
  // Result codes are not checked: a device that failed to open fails the first read.
  bus.OpenBySerial(serial, device);
  device.SetTimeouts(1000, 0);
  device.SetDataCharacteristics(UsbWordLength::Bits8, UsbStopBits::One, UsbParity::None);
  device.SetBaudRate(460800);
  auto thread = std::make_unique<TGetQTThread>(context, serial, std::move(device));
  thread->Resume();
  return thread;
}

void TGetQTThread::Log(std::string_view message) {
  if (context_.log) context_.log(Serial(), message);
}

void TGetQTThread::FindRecord() {
  auto file = ReadDeviceFile(context_.managerFolder / names::kDeviceFileQt, kQt);
  if (file) record_ = DeviceFileView(kQt, *file).FindSerial(Serial());
}

std::array<bool, 4> TGetQTThread::NamedLines() {
  std::array<bool, 4> named{};
  if (!record_) return named;
  auto bytes = ReadDeviceRecord(context_.managerFolder / names::kDeviceFileQt, kQt, *record_);
  if (!bytes) return named;
  auto record = DeviceRecordView::Make(kQt, *bytes);
  if (!record) return named;
  for (int line = 0; line < 4; ++line) named[line] = !record->LineName(line).value_or("").empty();
  return named;
}

void TGetQTThread::Heartbeat() {
  std::int64_t now = context_.clock->Now().count();
  std::int64_t last = gLastHeartbeat.load();
  if (now - last <= 2000) return;
  if (!gLastHeartbeat.compare_exchange_strong(last, now)) return;
  WriteExchangeFile(context_.managerFolder / (std::string(names::kHeartbeatPrefix) + Serial()), std::string_view("\x01", 1));
}

void TGetQTThread::Execute() {
  context_.clock->SleepFor(std::chrono::milliseconds(100), StopToken());
  FindRecord();
  QtStreamStandin stream(*this, context_.syncMode);
  std::vector<std::uint8_t> buffer(kReadSize);
  while (!Terminated()) {
    std::size_t got = 0;
    UsbStatus status = device_.Read(buffer.data(), buffer.size(), got);
    if (status != UsbStatus::Ok) {
      Log("Ошибка передачи данных.");
      if (device_.Close() != UsbStatus::Ok) Log("Ошибка дескриптора");
      FinishAll();
      FinishDeviceRecordings(context_.managerFolder, kQt, record_, Serial(), context_.log, *context_.clock);
      return;
    }
    if (got == 0) continue;
    Heartbeat();
    stream.Feed({buffer.data(), got});
  }
  // Asked to end (service stop): nothing of the conversations in progress is lost.
  FinishAll();
  device_.Close();
}

void TGetQTThread::FinishAll() {
  renameHere_ = true;
  for (auto& line : lines_) line->Finish();
}

void TGetQTThread::StartWithAudio(int line, std::span<const std::uint8_t> audio) {
  lines_[line]->StartWithAudio(audio);
}
void TGetQTThread::StartEmpty(int line) { lines_[line]->StartEmpty(); }
bool TGetQTThread::Recording(int line) const { return lines_[line]->Open(); }
void TGetQTThread::RecordSample(int line, std::uint8_t sample) { lines_[line]->AddSample(sample); }
void TGetQTThread::FinishRecording(int line) { lines_[line]->Finish(); }
void TGetQTThread::NumberFile(int line, std::string_view number, bool incoming) {
  lineFiles_.WriteNumberFile(number, incoming, line + 1);
}
void TGetQTThread::RingingNotice(int line) { lineFiles_.WriteRingingFile(line); }
void TGetQTThread::LineFreeNotice(int line) { lineFiles_.WriteLineFreeFile(line); }

void TGetQTThread::Quality(int percent) {
  if (percent == lastQuality_ || !record_) return;
  const std::uint8_t value = static_cast<std::uint8_t>(percent);
  if (WriteDeviceField(context_.managerFolder / names::kDeviceFileQt, kQt, *record_, LayoutOf(kQt).qualityOffset,
                       std::span<const std::uint8_t>(&value, 1), OpenAttempts{1, {}}))
    lastQuality_ = percent;
}

}  // namespace vl
