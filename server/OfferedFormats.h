// The storage formats the login reply offers for each family of recordings, as the codec
// lists of the reply carry them. Collected once per run, on first use; every later login
// gets the same lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vl::server {

enum class FormatFamily { Qt, Other };

struct ReplyFormat {
  std::uint16_t FormatTag = 0;
  std::uint32_t AvgBytesPerSec = 0;
  std::uint16_t Channels = 0;
  std::uint16_t BitsPerSample = 0;
  std::uint16_t BlockAlign = 0;
  std::uint32_t SamplesPerSec = 0;
  std::string CodecName;  // CP1251: tag name, " (", description, ")"

  friend bool operator==(const ReplyFormat&, const ReplyFormat&) = default;
};

// The entries the reply sends (at most 40, no repeats of tag, byte rate and channels).
const std::vector<ReplyFormat>& LoginCodecList(FormatFamily family);

}  // namespace vl::server
