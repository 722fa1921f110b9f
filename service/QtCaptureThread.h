// TGetQTThread: one per QT recorder on USB. Reads the device's frames, hands them to the line
// detection, writes its own quality figure and the conversations into TempData. Ends when a read
// fails (device lost) or when asked to at stop; either way its open recordings are finished with
// everything still in their rings.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "common/platform/UsbBus.h"
#include "service/CaptureContext.h"
#include "service/CaptureThread.h"
#include "service/LineFiles.h"
#include "service/QtLineEvents.h"
#include "service/QtLineRecording.h"
#include "service/QtStreamDetector.h"

namespace vl {

class TGetQTThread : public CaptureThread, private QtLineEvents {
 public:
  static constexpr std::size_t kReadSize = 1028;

  TGetQTThread(const CaptureContext& context, std::string serial, UsbDevice device);
  ~TGetQTThread() override;

  // Opens the device by serial with the QT settings (1000 ms read time-out, 8N1, 460800 baud).
  static std::unique_ptr<TGetQTThread> Start(const CaptureContext& context, UsbBus& bus, const std::string& serial);

 protected:
  void Execute() override;

 private:
  // QtLineEvents
  void StartRecording(int line, std::span<const std::uint8_t> firstAudio) override;
  void RecordAudio(int line, std::span<const std::uint8_t> samples) override;
  void FinishRecording(int line) override;
  void WriteNumberFile(std::string_view number, bool incoming, int lineNumber) override;
  void WriteRingingFile(int line) override;
  void WriteLineFreeFile(int line) override;
  std::string ScanDtmfCallerId(int line, std::span<const std::uint8_t> samples) override;
  std::string DecodeFskCallerId(int line, std::span<const std::uint8_t> samples) override;
  void QualityChanged(int percent) override;
  void LineNamesDue() override;

  void FindRecord();
  void Heartbeat();
  void FinishAll();
  void Log(std::string_view message);

  CaptureContext context_;
  UsbDevice device_;
  LineFiles lineFiles_;
  std::optional<std::size_t> record_;
  std::unique_ptr<QtStreamDetector> detector_;  // large buffers: on the heap
  std::array<std::unique_ptr<QtLineRecording>, 4> lines_;
  bool renameHere_ = false;
};

}  // namespace vl
