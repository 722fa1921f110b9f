// TGetQTThread: one per QT recorder on USB. Reads the device's frames, keeps the device's own
// quality figure, hands line states and samples to the line-state detection and writes the
// conversations into TempData. Ends when a read fails (device lost) or when asked to at stop;
// either way its open recordings are finished with everything still in their rings.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "common/platform/UsbBus.h"
#include "service/CaptureContext.h"
#include "service/CaptureThread.h"
#include "service/LineFiles.h"
#include "service/QtLineRecording.h"
#include "service/QtStreamStandin.h"

namespace vl {

class TGetQTThread : public CaptureThread, private QtLineActions {
 public:
  static constexpr std::size_t kReadSize = 1028;

  TGetQTThread(const CaptureContext& context, std::string serial, UsbDevice device);
  ~TGetQTThread() override;

  // Opens the device by serial with the QT settings (1000 ms read time-out, 8N1, 460800 baud).
  static std::unique_ptr<TGetQTThread> Start(const CaptureContext& context, UsbBus& bus, const std::string& serial);

  int LastQuality() const { return lastQuality_; }

 protected:
  void Execute() override;

 private:
  // QtLineActions
  void StartWithAudio(int line, std::span<const std::uint8_t> audio) override;
  void StartEmpty(int line) override;
  bool Recording(int line) const override;
  void RecordSample(int line, std::uint8_t sample) override;
  void FinishRecording(int line) override;
  void NumberFile(int line, std::string_view number, bool incoming) override;
  void RingingNotice(int line) override;
  void LineFreeNotice(int line) override;
  void Quality(int percent) override;
  std::array<bool, 4> NamedLines() override;

  void FindRecord();
  void Heartbeat();
  void FinishAll();
  void Log(std::string_view message);

  CaptureContext context_;
  UsbDevice device_;
  LineFiles lineFiles_;
  std::optional<std::size_t> record_;
  std::array<std::unique_ptr<QtLineRecording>, 4> lines_;
  bool renameHere_ = false;
  int lastQuality_ = 255;  // per device: each recorder's figure is its own
};

}  // namespace vl
