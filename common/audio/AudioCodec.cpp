#include "common/audio/AudioCodec.h"

#include <algorithm>

#include "common/audio/G711.h"
#include "common/audio/G729.h"
#include "common/audio/Gsm610.h"
#include "common/audio/ImaAdpcm.h"
#include "common/audio/Mp3.h"
#include "common/audio/MsAdpcm.h"
#include "common/audio/Pcm.h"

namespace vl::audio {

void BlockEncoder::Encode(std::span<const int16_t> in, std::vector<uint8_t>& out) {
  if (!pending_.empty()) {
    const size_t take = std::min(blockSamples_ - pending_.size(), in.size());
    pending_.insert(pending_.end(), in.begin(), in.begin() + take);
    in = in.subspan(take);
    if (pending_.size() < blockSamples_) return;
    EncodeBlocks(pending_, out);
    pending_.clear();
  }
  const size_t whole = in.size() / blockSamples_ * blockSamples_;
  if (whole > 0) EncodeBlocks(in.first(whole), out);
  pending_.assign(in.begin() + whole, in.end());
}

void BlockEncoder::Flush(std::vector<uint8_t>& out) {
  if (pending_.empty()) return;
  pending_.resize(blockSamples_, 0);
  EncodeBlocks(pending_, out);
  pending_.clear();
}

void BlockDecoder::Decode(std::span<const uint8_t> in, std::vector<int16_t>& out) {
  if (!pending_.empty()) {
    const size_t take = std::min(blockBytes_ - pending_.size(), in.size());
    pending_.insert(pending_.end(), in.begin(), in.begin() + take);
    in = in.subspan(take);
    if (pending_.size() < blockBytes_) return;
    DecodeBlocks(pending_, out);
    pending_.clear();
  }
  const size_t whole = in.size() / blockBytes_ * blockBytes_;
  if (whole > 0) DecodeBlocks(in.first(whole), out);
  pending_.assign(in.begin() + whole, in.end());
}

std::unique_ptr<Encoder> MakeEncoder(const WaveFormat& f) {
  if (f.channels < 1 || f.channels > 2 || f.samplesPerSec == 0) return nullptr;
  switch (f.formatTag) {
    case kTagPcm: return MakePcmEncoder(f);
    case kTagAlaw:
    case kTagMulaw: return MakeG711Encoder(f);
    case kTagImaAdpcm: return MakeImaAdpcmEncoder(f);
    case kTagMsAdpcm: return MakeMsAdpcmEncoder(f);
    case kTagGsm610: return MakeGsm610Encoder(f);
    case kTagMpegLayer3: return MakeMp3WaveEncoder(f);
    default: return nullptr;
  }
}

std::unique_ptr<Decoder> MakeDecoder(const WaveFormat& f) {
  if (f.channels < 1 || f.channels > 2 || f.samplesPerSec == 0) return nullptr;
  switch (f.formatTag) {
    case kTagPcm: return MakePcmDecoder(f);
    case kTagAlaw:
    case kTagMulaw: return MakeG711Decoder(f);
    case kTagImaAdpcm: return MakeImaAdpcmDecoder(f);
    case kTagMsAdpcm: return MakeMsAdpcmDecoder(f);
    case kTagGsm610: return MakeGsm610Decoder(f);
    case kTagMpegLayer3: return MakeMp3Decoder(f);
    case kTagG729: return MakeG729Decoder(f);
    default: return nullptr;
  }
}

}  // namespace vl::audio
