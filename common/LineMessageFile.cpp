#include "common/LineMessageFile.h"

#include "common/ByteCoding.h"
#include "common/Names.h"

namespace vl {

std::optional<std::string> EncodeLineMessageFile(const LineMessage& message) {
  if (message.WavPath.size() > kMaxLineMessagePath) return std::nullopt;
  std::string out;
  PutLe32(out, static_cast<std::uint32_t>(message.WavPath.size()));
  out += message.WavPath;
  out += static_cast<char>(message.DelaySeconds);
  return out;
}

FormatResult<LineMessage> DecodeLineMessageFile(std::string_view bytes) {
  ByteReader in(bytes);
  std::int32_t n = 0;
  if (!in.Le32(n)) return FormatError{"line message file shorter than its length field"};
  if (n < 0 || static_cast<std::size_t>(n) > kMaxLineMessagePath)
    return FormatError{"line message path length " + std::to_string(n) + " out of 0..500"};
  if (in.Remaining() != static_cast<std::size_t>(n) + 1)
    return FormatError{"line message file of " + std::to_string(bytes.size()) +
                       " bytes for a path of " + std::to_string(n)};
  LineMessage message;
  std::string_view path;
  std::uint8_t delay = 0;
  in.Bytes(static_cast<std::size_t>(n), path);
  in.U8(delay);
  message.WavPath = std::string(path);
  message.DelaySeconds = delay;
  return message;
}

std::optional<std::string> LineMessageFileName(std::string_view serial,
                                               std::string_view line) {
  if (serial.size() != 15) return std::nullopt;
  for (char c : serial) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
              c == '_';
    if (!ok) return std::nullopt;
  }
  if (line.empty() || line.find_first_of("/\\:") != std::string_view::npos ||
      line.find("..") != std::string_view::npos || line.find('\0') != std::string_view::npos)
    return std::nullopt;
  return std::string(serial) + std::string(names::kLineMessageInfix) + std::string(line);
}

}  // namespace vl
