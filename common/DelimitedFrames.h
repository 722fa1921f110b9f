// A byte stream cut into frames at a delimiter (QT4: 0A FF 0A FF 0A; the QMS stream shares it).
// Bytes may arrive in pieces of any size; the splitter keeps its place across Feed calls.
//
// The delimiter is matched as a string matcher must: when a byte breaks a partial match, the
// matcher falls back to the longest part of what it matched that can still begin the
// delimiter and looks at that byte again. So a frame ending in 0A followed by 0A FF 0A FF 0A
// keeps its 0A and ends at that delimiter, and a broken partial delimiter (0A FF 0A 41) goes
// into the frame as data.
//
// A frame keeps at most maxFrame bytes; the bytes beyond are dropped but counted, so the
// caller sees how long the frame really was and can refuse it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vl {

class DelimitedFrames {
 public:
  DelimitedFrames(std::span<const std::uint8_t> delimiter, std::size_t maxFrame);

  // onFrame(std::span<const std::uint8_t> kept, std::size_t length) at every delimiter, with
  // the frame's bytes (the first maxFrame of them) and its length in the stream.
  template <class OnFrame>
  void Feed(std::span<const std::uint8_t> bytes, OnFrame&& onFrame) {
    const std::size_t size = delimiter_.size();
    for (std::uint8_t b : bytes) {
      while (matched_ > 0 && delimiter_[matched_] != b) {
        const std::size_t back = fallback_[matched_ - 1];
        for (std::size_t i = 0; i < matched_ - back; ++i) Keep(delimiter_[i]);
        matched_ = back;
      }
      if (delimiter_[matched_] == b) {
        if (++matched_ < size) continue;
        onFrame(std::span<const std::uint8_t>(frame_.data(), kept_), length_);
        kept_ = length_ = matched_ = 0;
        continue;
      }
      Keep(b);
    }
  }

  // Bytes of the open frame so far (not counting a partial delimiter).
  std::size_t OpenLength() const { return length_; }

 private:
  void Keep(std::uint8_t b) {
    if (kept_ < frame_.size()) frame_[kept_++] = b;
    ++length_;
  }

  std::vector<std::uint8_t> delimiter_;
  std::vector<std::size_t> fallback_;  // per prefix length - 1: its longest proper border
  std::vector<std::uint8_t> frame_;
  std::size_t kept_ = 0;
  std::size_t length_ = 0;
  std::size_t matched_ = 0;
};

}  // namespace vl
