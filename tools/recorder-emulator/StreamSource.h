// What an emulated device sends. Family generators (frames, line states, samples, answers to
// configuration commands) implement this; the device paces and delivers the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vl::emu {

class StreamSource {
 public:
  virtual ~StreamSource() = default;

  // Appends at most maxBytes of the stream's next bytes to out. maxBytes is this step's budget:
  // what the device's rate allows since the last step, or one chunk when it streams as fast as
  // the host reads. Appending nothing is fine (an idle device). Returns false once the stream has
  // ended (bytes appended by that call still go out); it is not asked again.
  virtual bool Produce(std::size_t maxBytes, std::vector<std::uint8_t>& out) = 0;

  // The bytes the host wrote, in order, as they arrive. A device that answers commands queues
  // its answer here and hands it out from the following Produce calls.
  virtual void HostWrote(std::span<const std::uint8_t> bytes) { (void)bytes; }
};

}  // namespace vl::emu
