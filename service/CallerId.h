// The caller-ID steps the line-state detection runs around the rings of an incoming call.
// The number-file writer comes from the caller (incoming direction, the line's number).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "service/CallerIdDump.h"

namespace vl {

using IncomingNumberWriter = std::function<void(const std::string& number)>;

// DTMF scan of a buffer: a number found goes to writeNumber; nothing else changes.
void RunDtmfCallerIdScan(std::span<const std::uint8_t> samples, const IncomingNumberWriter& writeNumber);

// FSK decoding of a buffer: dumps it into the manager folder's dump, decodes it, and keeps the
// result in `number` when that is still empty. With `final` the line's number (empty
// when nothing was found) goes to writeNumber.
void RunFskCallerIdDecoder(std::span<const std::uint8_t> samples, CallerIdDump& dump,
                           const std::filesystem::path& managerFolder, std::string& number, bool final,
                           const IncomingNumberWriter& writeNumber);

}  // namespace vl
