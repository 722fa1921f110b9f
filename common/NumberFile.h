// Number files and line notices of analog lines, written by the QT and QT4 threads:
//   "numberqt" + serial + line 1..4 + counter: one length byte L, then L characters:
//                'i' (incoming) or 'o' (outgoing) and the number;
//   "iumberqt" + serial + line index 0..3 + counter: the line started ringing, one byte 0;
//   "mumberqt" + serial + line index 0..3 + counter: the line was released, one byte 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

enum class LineFileKind { Number, Ringing, LineFree };

std::string_view LineFilePrefix(LineFileKind kind);

struct LineFileName {
  LineFileKind kind = LineFileKind::Number;
  std::string serial;
  int line = 0;     // the single digit of the name as written
  int counter = 0;  // 0..99
  bool operator==(const LineFileName&) const = default;
};

// nullopt for an invalid serial, a line that is not one digit or a counter outside 0..99.
std::optional<std::string> BuildLineFileName(const LineFileName& name);
std::optional<LineFileName> ParseLineFileName(std::string_view fileName);

// A dialled number grows digit by digit; past 50 characters it is cut there, so the
// length byte never wraps.
inline constexpr std::size_t kMaxNumberLength = 50;

std::vector<std::uint8_t> EncodeNumberRecord(std::string_view number, bool incoming);

struct QtNumberRecord {
  bool incoming = false;
  std::string number;  // empty when only the direction letter was written
  bool operator==(const QtNumberRecord&) const = default;
};

// The file must hold exactly 1 + L bytes, L >= 1, and begin its text with 'i' or 'o'.
std::optional<QtNumberRecord> ParseNumberRecord(std::span<const std::uint8_t> bytes);

// Ringing and line-free notices.
std::array<std::uint8_t, 1> EncodeLineNotice();
bool IsLineNotice(std::span<const std::uint8_t> bytes);

}  // namespace vl
