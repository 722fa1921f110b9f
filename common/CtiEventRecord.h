// Call-event files of the telephony monitor: the kind followed by a counter ("calldata7"),
// holding four 50-byte ANSI fields padded with blanks (and cut at 50), 200 bytes in all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vl {

inline constexpr std::size_t kCtiEventRecordSize = 200;
inline constexpr std::size_t kCtiFieldWidth = 50;

enum class CtiEventKind { CallData, StateData, DeleteData, ChangeData, ChangeOutData, ChangeInData };

std::string_view CtiEventKindName(CtiEventKind kind);  // "calldata", "statedata", ...

using CtiEventFields = std::array<std::string, 4>;

std::array<std::uint8_t, kCtiEventRecordSize> EncodeCtiEventRecord(const CtiEventFields& fields);

// Exactly 200 bytes; each field comes back with its blanks trimmed.
std::optional<CtiEventFields> ParseCtiEventRecord(std::span<const std::uint8_t> bytes);

// The fields as VLHttp's watcher takes them from what it read of a file: the text up to the first
// NUL cut at 50, 100 and 150, each trimmed of blanks and control characters; a shorter text
// gives shorter fields, and empty ones past its end.
CtiEventFields ReadCtiEventText(std::string_view bytes);

struct CtiEventFileName {
  CtiEventKind kind = CtiEventKind::CallData;
  int counter = 0;
  bool operator==(const CtiEventFileName&) const = default;
};
std::optional<std::string> BuildCtiEventFileName(const CtiEventFileName& name);
// The whole kind word and a counter; "changeoutdata3" is never taken for "changedata".
std::optional<CtiEventFileName> ParseCtiEventFileName(std::string_view fileName);

}  // namespace vl
