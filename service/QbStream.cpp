#include "service/QbStream.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/DeviceFileAccess.h"
#include "common/Names.h"

namespace vl {
namespace {

using Read = std::span<const std::uint8_t, QbStream::kReadSize>;

// Bit i set where d[i] is `value`: the whole read compared at once.
std::uint64_t Positions(Read d, std::uint8_t value) {
  std::uint64_t mask = 0;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi8(static_cast<char>(value));
  for (std::size_t i = 0; i < d.size(); i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d.data() + i));
    mask |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, v)))) << i;
  }
#else
  for (std::size_t i = 0; i < d.size(); ++i) mask |= static_cast<std::uint64_t>(d[i] == value) << i;
#endif
  return mask;
}

// The first position at or after `from` in mask; 64 when there is none.
std::size_t Next(std::uint64_t mask, std::size_t from) {
  if (from >= 64) return 64;
  return static_cast<std::size_t>(std::countr_zero(mask & (~std::uint64_t{0} << from)));
}

constexpr DeviceFileKind kQb = DeviceFileKind::Qb;
constexpr OpenAttempts kOnce{1, {}};
constexpr std::size_t kQualityOffset = 44;

}  // namespace

QbStream::QbStream(const CaptureContext& context, std::string serial)
    : context_(context),
      serial_(std::move(serial)),
      decoder_(DchFileWriter(context_, context_.shared->qbDch, serial_)),
      lines_(context_, serial_, kQbRules) {}

void QbStream::HandleRead(std::span<const std::uint8_t, kReadSize> d) {
  // The heartbeat is due every 2000 ms: a look at the clock every 16 frames (2 ms) is enough.
  if ((frameCount_ & 15) == 0) context_.shared->qbHeartbeat.Beat(*context_.clock, context_.managerFolder, serial_);
  if (frameCount_ == 0 || frameCount_ == kRefreshFrames) lines_.Refresh();

  // Frame check: where the 0xFF bytes are and where the audio starts. A read holds few of
  // them, so the walk goes from one to the next.
  const std::uint64_t ffs = Positions(d, 0xFF);
  int ffCount = 0;
  std::size_t audioStart = 0;
  bool good = true, wrapped = false, found = false;
  for (std::size_t i = Next(ffs, 0); i < kReadSize; i = Next(ffs, i + 1)) {
    const int pos = static_cast<int>(i);
    if (i < kReadSize - 1) {
      int& expected = ffCount == 0 ? firstFfPos_ : secondFfPos_;
      if (expected != -1 && expected != pos) good = false;
      expected = pos;
      if (d[i + 1] == 0xFF) {
        if (i == kReadSize - 2) {
          wrapped = true;
        } else {
          audioStart = i + 4;  // a later pair replaces an earlier one
          found = true;
        }
      }
    } else {
      if (secondFfPos_ != -1 && secondFfPos_ != pos) good = false;
      secondFfPos_ = pos;
    }
    ++ffCount;
  }
  // D[0..62] all zero: the lines carry nothing.
  const int zeros = std::popcount(Positions(d, 0x00) & (~std::uint64_t{0} >> 1));

  // Signalling: the two bytes after every 0xFF pair of the stream, a pair begun in one read
  // ending in the next. Bytes between pairs change nothing.
  std::size_t i = 0;
  while (i < kReadSize && pairState_ != 0) PairStep(d[i++]);
  for (i = Next(ffs, i); i < kReadSize; i = Next(ffs, i)) {
    do PairStep(d[i++]);
    while (i < kReadSize && pairState_ != 0);
  }
  if (!found) audioStart = wrapped ? 2 : 3;

  const int state = zeros == 63 ? 0 : 1;
  if (firstPass_ || state != lastSyncState_) WriteSyncState(state);

  ++frameCount_;
  if (ffCount == 2 && good) ++goodFrames_;
  if (frameCount_ == kQualityFrames) {
    WriteQuality(goodFrames_ * 100 / kQualityFrames);
    goodFrames_ = 0;
    frameCount_ = 0;
  }

  // Every frame's audio is taken, good or not; it wraps around the end of the read.
  const std::size_t start = audioStart % kReadSize;
  const std::size_t first = std::min(audio_.size(), kReadSize - start);
  std::copy_n(d.begin() + static_cast<std::ptrdiff_t>(start), first, audio_.begin());
  std::copy_n(d.begin(), audio_.size() - first, audio_.begin() + static_cast<std::ptrdiff_t>(first));
  if (lines_.DetectRequest()) {
    lines_.Detect(audio_.data());
  } else if (lines_.Examining()) {
    lines_.LineStep(audio_.data());
  }
  firstPass_ = false;
}

void QbStream::PairStep(std::uint8_t x) {
  switch (pairState_) {
    case 0:
      pairState_ = x == 0xFF ? 1 : 0;
      break;
    case 1:
      pairState_ = x == 0xFF ? 2 : 0;
      break;
    case 2:
      signalA_ = x;
      pairState_ = 3;
      break;
    default:
      decoder_.HandleSignalling(signalA_, x);
      pairState_ = 0;
      break;
  }
}

void QbStream::DeviceLost() {
  if (lastSyncState_ == 1 || firstPass_) WriteSyncState(0);
}

void QbStream::WriteSyncState(int state) {
  if (!Record()) return;
  if (WriteDeviceField(context_.managerFolder / names::kDeviceFileQb, kQb, *Record(), kSyncStateOffset,
                       std::string_view(state ? "+" : "-"), kOnce))
    lastSyncState_ = state;
}

void QbStream::WriteQuality(int percent) {
  if (!Record() || percent == lastQuality_) return;
  const std::uint8_t value = static_cast<std::uint8_t>(percent);
  if (WriteDeviceField(context_.managerFolder / names::kDeviceFileQb, kQb, *Record(), kQualityOffset,
                       std::span<const std::uint8_t>(&value, 1), kOnce))
    lastQuality_ = percent;
}

}  // namespace vl
