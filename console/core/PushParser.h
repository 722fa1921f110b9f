// Reads one push from the bytes of its connection, fed in pieces of any size. The fields
// of a message are checked before they are used; device entries of "h" come out one by
// one as they complete, everything else once the message is whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/core/PushMessages.h"

namespace vl::console {

class PushParser {
 public:
  enum class State { NeedMore, Done, Failed };

  // Appends bytes and appends to `events` what they completed. After Done or Failed,
  // further bytes are not read.
  State Feed(std::string_view bytes, std::vector<PushEvent>& events);
  State Current() const { return state_; }
  // The message letter, 0 before the first two bytes.
  char Letter() const { return letter_; }
  const std::string& Error() const { return error_; }
  // Bytes received after the message (for "e" and "f": the start of their stream).
  std::string TakeRemainder();

  // Longest message this parser buffers; a longer one fails.
  static constexpr std::size_t kMaxMessage = 1 << 16;

 private:
  State state_ = State::NeedMore;
  char letter_ = 0;
  std::string buffer_;
  std::size_t consumed_ = 0;
  std::size_t entriesOut_ = 0;  // device entries already handed out
  std::string error_;
};

}  // namespace vl::console
