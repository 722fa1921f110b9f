// QT4: the four lines of one QT4 recorder, fed with its 160-byte frames (40 groups of four
// samples, byte k of a group for line k + 1) by the USB thread (GetQT4Thread) or, for a device
// in Ethernet mode, by the packet capture. Each line runs the QT line detection with the QT4
// rules (QtLineDetector.h): activity counted from the samples, every line records whether or
// not it has a name, no quality figure. The number files and notices are shared with the QT
// threads; each dial tone goes to the device's tone dump (serial + "number"), kept to 1 MiB.
// After its frames it plays the lines' messages into the device (Qt4Voice.h): over USB by the
// writer the thread gives it, to a network device through its own sender.
//
// Destroying the object finishes its recordings with everything pending.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "service/CaptureContext.h"
#include "service/LineFiles.h"
#include "service/QtLineDetector.h"
#include "service/QtLineEvents.h"
#include "service/QtLineRecording.h"
#include "service/Qt4Voice.h"

namespace vl {

class QT4 : private QtLineEvents {
 public:
  static constexpr std::size_t kFrameSize = 160;
  static constexpr int kLines = 4;
  static constexpr int kSamplesPerLine = 40;

  // usbMode: the object of the USB thread; address: the device's IPv4 address in dotted form
  // for a network device, empty on USB.
  QT4(const CaptureContext& context, std::string serial, bool usbMode, std::string address);
  ~QT4() override;
  QT4(const QT4&) = delete;
  QT4& operator=(const QT4&) = delete;

  // One frame of exactly kFrameSize bytes; any other size is dropped.
  void Frame(std::span<const std::uint8_t> frame);
  // One voice frame when a message is due: after every read of the USB thread, after every
  // frame of a network device.
  void VoiceOutput();
  // Where the USB object writes its voice frames.
  void SetUsbWriter(Qt4Voice::UsbWriter writer) { voice_.SetUsbWriter(std::move(writer)); }
  // Appends what is pending and hands every open recording on (device lost, service stop).
  void FinishAll();

  const std::string& Serial() const { return serial_; }
  const std::string& Address() const { return address_; }
  bool UsbMode() const { return usbMode_; }
  const QtLineDetector& Line(int line) const { return *detectors_[line]; }
  bool InCall(int line) const { return recordings_[line]->Open(); }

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
  void DialTone(int line, std::span<const std::uint8_t> tone) override;
  void LineActive(int line) override { voice_.LineActive(line); }
  void LineReleased(int line) override { voice_.LineReleased(line); }

  CaptureContext context_;
  std::string serial_;
  bool usbMode_;
  std::string address_;
  LineFiles lineFiles_;
  bool renameHere_ = false;
  std::array<std::unique_ptr<QtLineDetector>, kLines> detectors_;
  std::array<std::unique_ptr<QtLineRecording>, kLines> recordings_;
  std::array<std::array<std::uint8_t, kSamplesPerLine>, kLines> split_{};
  Qt4Voice voice_;
  std::array<bool, kLines> incoming_{};  // the open recording is of an answered incoming call
};

}  // namespace vl
