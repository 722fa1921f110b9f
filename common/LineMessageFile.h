// The message files of QT4 lines, `<serial>Line<n>` in the VLManager folder: an int32
// length L, L CP1251 bytes of the WAV file's path (at most 500), and one byte, the
// seconds after the line became active before the message plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/FormatResult.h"

namespace vl {

inline constexpr std::size_t kMaxLineMessagePath = 500;

struct LineMessage {
  std::string WavPath;
  std::uint8_t DelaySeconds = 0;

  friend bool operator==(const LineMessage&, const LineMessage&) = default;
};

// nullopt when the path is longer than 500 bytes.
std::optional<std::string> EncodeLineMessageFile(const LineMessage& message);

// Exactly 5 + L bytes with L from 0 to 500; anything else is refused.
FormatResult<LineMessage> DecodeLineMessageFile(std::string_view bytes);

// serial + "Line" + line. nullopt (nothing may be written or deleted) unless the serial
// is 15 letters, digits or '_' and line is non-empty and holds no '/', '\\', ':' or "..".
std::optional<std::string> LineMessageFileName(std::string_view serial, std::string_view line);

}  // namespace vl
