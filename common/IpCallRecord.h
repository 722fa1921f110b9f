// IP call data ("ipcalldatas" + counter 0..99): the numbers of an IP call, written by the
// service for VLManager and VLHttp. 107 characters: start key 19, serial 15, channel 2
// digits, number 30 and name 40 blank-padded (and cut), flag '0' or '1'.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vl {

inline constexpr std::size_t kIpCallRecordSize = 107;

struct IpCallRecord {
  std::string startKey;  // "dd.mm.yyyy hh mm ss" of the recording
  std::string serial;
  int channel = 0;       // channel index + 1, as written ("04" for index 3)
  std::string number;
  std::string name;
  bool flag = false;     // the number came from an MGCP ring
  bool operator==(const IpCallRecord&) const = default;
};

// nullopt for a bad start key or serial, or a channel outside 1..99: a record that no
// reader could match to its recording is not written.
std::optional<std::array<std::uint8_t, kIpCallRecordSize>> EncodeIpCallRecord(
    const IpCallRecord& record);

// Exactly 107 bytes of the shape above; number and name come back trimmed.
std::optional<IpCallRecord> ParseIpCallRecord(std::span<const std::uint8_t> bytes);

std::optional<std::string> IpCallFileName(int counter);
bool IsIpCallFileName(std::string_view fileName);

}  // namespace vl
