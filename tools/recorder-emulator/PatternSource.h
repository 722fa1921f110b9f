// A byte pattern repeated, for tests and for demonstrations of the bus.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "tools/recorder-emulator/StreamSource.h"

namespace vl::emu {

class PatternSource : public StreamSource {
 public:
  static constexpr std::uint64_t kEndless = std::numeric_limits<std::uint64_t>::max();

  // Repeats pattern until totalBytes have gone out. An empty pattern is an empty stream.
  explicit PatternSource(std::vector<std::uint8_t> pattern, std::uint64_t totalBytes = kEndless);

  bool Produce(std::size_t maxBytes, std::vector<std::uint8_t>& out) override;

 private:
  std::vector<std::uint8_t> pattern_;
  std::uint64_t left_;
  std::size_t next_ = 0;
};

}  // namespace vl::emu
