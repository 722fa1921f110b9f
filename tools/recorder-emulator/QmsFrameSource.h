// A QMS recorder on USB: it streams the frames it is given, each followed by the delimiter
// 0A FF 0A FF 0A, as fast as the host reads, then stays attached and idle. It answers the
// configuration exchange as the QMS dialect says (ConfigResponder.h): a write of 54 bytes sets
// configuration bytes 0..45, a query gets "ANS" and the 241 configuration bytes, sent after the
// frame in progress.
//
// Scenario text (--scenario for a QMS serial), one item a line, blank lines and lines beginning
// with '#' skipped:
//   config <482 hex digits>    the 241 configuration bytes it has until a write
//   answers all|queries|none   (all: the default)
//   frame <hex digits>         one frame; the delimiter follows it
//   bytes <hex digits>         bytes as they stand, no delimiter (a broken one, noise)
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/recorder-emulator/ConfigResponder.h"
#include "tools/recorder-emulator/StreamSource.h"

namespace vl::emu {

class QmsFrameSource : public StreamSource {
 public:
  static constexpr std::array<std::uint8_t, 5> kDelimiter = {0x0A, 0xFF, 0x0A, 0xFF, 0x0A};

  // The pieces go out in order, whole, each one as it stands.
  explicit QmsFrameSource(std::vector<std::vector<std::uint8_t>> pieces);
  static std::unique_ptr<QmsFrameSource> Create(std::string_view scenarioText, std::string& error);
  // A frame as a piece: its bytes and the delimiter.
  static std::vector<std::uint8_t> Framed(std::vector<std::uint8_t> frame);

  bool Produce(std::size_t maxBytes, std::vector<std::uint8_t>& out) override;
  void HostWrote(std::span<const std::uint8_t> bytes) override;

  ConfigResponder& Responder() { return responder_; }

 private:
  std::vector<std::vector<std::uint8_t>> pieces_;
  std::size_t piece_ = 0, at_ = 0;  // the next byte to go out
  ConfigResponder responder_;
  std::vector<std::uint8_t> answers_;  // due after the piece in progress
};

}  // namespace vl::emu
