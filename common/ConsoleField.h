// The fixed-width text field of the console protocol: exactly N bytes, the text's bytes
// (CP1251, kept as they are) from the start and NUL bytes after them. Every console
// message is a run of such fields with no length, separator or checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/FieldConnection.h"

namespace vl {

// Exactly width bytes: text cut to width, the rest NUL. A text of width bytes or more
// carries no NUL at all.
std::string PackField(std::string_view text, std::size_t width);

// The bytes before the first NUL (all of them without one), with every leading and
// trailing byte of value 32 or less removed; such bytes inside the text stay.
std::string UnpackField(std::string_view block);

// Reads exactly width bytes and unpacks them; throws ConnectionError when the
// connection ends first, so no partial field is ever returned.
std::string ReadField(FieldConnection& connection, std::size_t width);

// Packs and sends the width bytes in one write; throws ConnectionError on failure.
void WriteField(FieldConnection& connection, std::string_view text, std::size_t width);

// A number field: optional '-', then decimal digits, nothing else; nullopt when the text
// is empty, malformed or out of range.
std::optional<std::int64_t> ParseFieldNumber(std::string_view text);

// Durations "hh:mm:ss" (query rows, reports) and "hh mm ss" (the call table's lengths,
// notices). Hours take as many digits as they need; negative counts give zero.
std::string FormatSecondsColon(std::int64_t seconds);
std::string FormatSecondsBlank(std::int64_t seconds);

}  // namespace vl
