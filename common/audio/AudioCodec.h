// Streams that turn 16-bit samples into a format's bytes and back, block by block, in place of
// the Audio Compression Manager. Input may arrive in pieces of any size: a partial block waits
// inside the stream for the rest, and Flush ends the stream.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/WaveFormat.h"

namespace vl::audio {

class Encoder {
 public:
  virtual ~Encoder() = default;
  // `interleaved` holds whole frames (one sample per channel). Appends every block completed.
  virtual void Encode(std::span<const int16_t> interleaved, std::vector<uint8_t>& out) = 0;
  // Completes a waiting partial block with silence and appends it, with whatever the codec
  // still holds. The stream takes no input afterwards.
  virtual void Flush(std::vector<uint8_t>& out) = 0;
};

class Decoder {
 public:
  virtual ~Decoder() = default;
  // Appends the interleaved samples of every whole block that the bytes complete.
  virtual void Decode(std::span<const uint8_t> bytes, std::vector<int16_t>& out) = 0;
  // Appends what the codec still holds; a trailing partial block is dropped.
  virtual void Flush(std::vector<int16_t>& out) = 0;
};

// nullptr when the format is not one we encode (or its numbers do not fit the codec).
std::unique_ptr<Encoder> MakeEncoder(const WaveFormat& format);
// nullptr when the format is not one we decode.
std::unique_ptr<Decoder> MakeDecoder(const WaveFormat& format);

// Collects whole blocks of frames and hands them to EncodeBlocks; pads the last one at Flush.
class BlockEncoder : public Encoder {
 public:
  BlockEncoder(size_t framesPerBlock, int channels)
      : blockSamples_(framesPerBlock * channels), channels_(channels) {}
  void Encode(std::span<const int16_t> interleaved, std::vector<uint8_t>& out) final;
  void Flush(std::vector<uint8_t>& out) override;

 protected:
  // `samples` holds a whole number of blocks.
  virtual void EncodeBlocks(std::span<const int16_t> samples, std::vector<uint8_t>& out) = 0;
  int Channels() const { return channels_; }

 private:
  size_t blockSamples_;
  int channels_;
  std::vector<int16_t> pending_;
};

// Collects whole blocks of bytes and hands them to DecodeBlocks.
class BlockDecoder : public Decoder {
 public:
  explicit BlockDecoder(size_t blockBytes) : blockBytes_(blockBytes) {}
  void Decode(std::span<const uint8_t> bytes, std::vector<int16_t>& out) final;
  void Flush(std::vector<int16_t>&) override { pending_.clear(); }

 protected:
  // `bytes` holds a whole number of blocks.
  virtual void DecodeBlocks(std::span<const uint8_t> bytes, std::vector<int16_t>& out) = 0;

 private:
  size_t blockBytes_;
  std::vector<uint8_t> pending_;
};

}  // namespace vl::audio
