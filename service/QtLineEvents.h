// What the line-state detection of a QT recorder asks of the rest of the service: the writer of
// each line's recording in progress, the number files and line notices, and the caller-ID
// decoders. Calls come on the device's capture thread, in stream order. Lines are indexes 0..3,
// except the line number 1..4 that a number file carries.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vl {

class QtLineEvents {
 public:
  virtual ~QtLineEvents() = default;

  // A call begins: create the line's recording with firstAudio as its first samples (empty for
  // an outgoing call and for continuous recording).
  virtual void StartRecording(int line, std::span<const std::uint8_t> firstAudio) = 0;
  // Samples of the open recording, in order; the writer appends them once a second.
  virtual void RecordAudio(int line, std::span<const std::uint8_t> samples) = 0;
  // The call is over: write what is pending, then hand the file over for the rename.
  virtual void FinishRecording(int line) = 0;

  // number: digits only (the writer adds the direction letter); lineNumber 1..4.
  virtual void WriteNumberFile(std::string_view number, bool incoming, int lineNumber) = 0;
  virtual void WriteRingingFile(int line) = 0;
  virtual void WriteLineFreeFile(int line) = 0;

  // The caller-ID decoders, over the audio gathered before the first ring burst or since the
  // last one ended. Each returns the digits it found, or an empty text.
  virtual std::string ScanDtmfCallerId(int line, std::span<const std::uint8_t> samples) = 0;
  virtual std::string DecodeFskCallerId(int line, std::span<const std::uint8_t> samples) = 0;

  // For logs and tests.
  virtual void RingBurst(int line, int rings) { (void)line, (void)rings; }
  // QT4: the line became active (its messages count their delay from here), a call ended.
  virtual void LineActive(int line) { (void)line; }
  virtual void LineReleased(int line) { (void)line; }
  // QT4: the samples of a tone the dial-digit collector closed.
  virtual void DialTone(int line, std::span<const std::uint8_t> tone) { (void)line, (void)tone; }
  // The device's share of good frames changed: the capture thread writes it to the device record.
  virtual void QualityChanged(int percent) { (void)percent; }
  // Time to read the line names from the device record again (QtStreamDetector::SetNamed).
  virtual void LineNamesDue() {}
};

}  // namespace vl
