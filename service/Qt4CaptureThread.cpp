#include "service/Qt4CaptureThread.h"

#include <algorithm>

#include "common/DeviceFileAccess.h"
#include "common/Names.h"
#include "common/SmallFile.h"
#include "service/LeftoverRecordings.h"
#include "service/Qt4Stream.h"

namespace vl {
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kCalibrationAt = 28;
constexpr std::uint8_t kCalibrationMark = 0xFF;  // byte 27 of a write

std::optional<std::array<std::uint8_t, 4>> ParseOffsetText(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  std::array<std::uint8_t, 4> bytes{};
  for (std::size_t i = 0; i < 8; ++i) {
    const char c = text[i];
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else return std::nullopt;
    bytes[i / 2] = static_cast<std::uint8_t>(bytes[i / 2] * 16 + v);
  }
  return bytes;
}

}  // namespace

std::optional<std::array<std::uint8_t, 4>> Qt4Calibration(const std::filesystem::path& managerFolder,
                                                          const std::string& serial, std::string& from) {
  const auto own = managerFolder / serial;
  auto config = ReadSmallFile(own.string(), 64);
  if (config && config->size() == 32) {
    from = own.string();
    std::array<std::uint8_t, 4> bytes{};
    std::copy_n(config->begin() + kCalibrationAt, 4, bytes.begin());
    return bytes;
  }
  const auto shared = managerFolder / names::kOffsetFile;
  auto text = ReadSmallFile(shared.string(), 64);
  if (!text) {
    from = "нет ни файла конфигурации устройства, ни " + shared.string();
    return std::nullopt;
  }
  auto bytes = ParseOffsetText(*text);
  from = bytes ? shared.string() : shared.string() + " не содержит восьми шестнадцатеричных цифр";
  return bytes;
}

GetQT4Thread::GetQT4Thread(const CaptureContext& context, std::string serial, UsbDevice device)
    : DigitalCaptureThread(context, std::move(serial), std::move(device), kReadSize),
      splitter_(kQt4FrameEnd, QT4::kFrameSize),
      config_(*ExchangeFamilyOf(DeviceFamily::Qt4), context, Serial()) {
  config_.SetPrepareWrite([this](PendingCommand& block) {
    std::string from;
    auto calibration = Qt4Calibration(context_.managerFolder, Serial(), from);
    if (!calibration) {
      Log("Конфигурация не записана в устройство: нет калибровки (" + from + ")");
      return false;
    }
    // DeviceConfig starts at byte 9 of the block.
    block[9 + kCalibrationAt - 1] = kCalibrationMark;
    std::copy(calibration->begin(), calibration->end(), block.begin() + 9 + kCalibrationAt);
    return true;
  });
}

GetQT4Thread::~GetQT4Thread() { TerminateAndWait(); }

std::unique_ptr<GetQT4Thread> GetQT4Thread::Start(const CaptureContext& context, UsbBus& bus,
                                                  const std::string& serial) {
  UsbDevice device = OpenSerialDevice(bus, serial);
  device.SetUsbParameters(8192, 8192);
  auto thread = std::make_unique<GetQT4Thread>(context, serial, std::move(device));
  thread->Resume();
  return thread;
}

void GetQT4Thread::Begin() {
  qt4_ = std::make_unique<QT4>(context_, Serial(), true, std::string());
  // A failed write is not checked: the next read tells whether the device is still there.
  qt4_->SetUsbWriter([this](std::span<const std::uint8_t> frame) {
    std::size_t written = 0;
    device_.Write(frame.data(), frame.size(), written);
  });
}

void GetQT4Thread::BeforeRead() {
  // What the device sent during an exchange went into its answer: the frame in progress is
  // broken, and the splitter drops it by its length.
  config_.RunIfRequested(device_, StopToken());
}

void GetQT4Thread::Feed(std::span<const std::uint8_t> block) {
  splitter_.Feed(block, [this](std::span<const std::uint8_t> frame, std::size_t length) {
    if (firstFrame_) {
      firstFrame_ = false;  // begun before the thread read
      return;
    }
    if (length == QT4::kFrameSize) qt4_->Frame(frame);
  });
  qt4_->VoiceOutput();
}

void GetQT4Thread::OnLoss() {
  context_.clock->SleepFor(500ms, StopToken());
  device_.Close();
  Log("Ошибка передачи данных.");
  qt4_->FinishAll();
  if (auto record = FindDeviceRecord(context_.managerFolder, DeviceFileKind::Qt, Serial()))
    MarkDeviceOffline(context_.managerFolder, DeviceFileKind::Qt, *record);
  config_.WatchIfNetwork();
}

void GetQT4Thread::OnStop() { qt4_->FinishAll(); }

}  // namespace vl
