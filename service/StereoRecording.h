// One conversation of a digital line (QB, QBX: a line; QC, QCX: a side of a pair) in TempData:
// A-law, two channels, 8000 samples a second, behind the 46-byte header. The creation header
// announces eight seconds; every append rewrites it with the bytes the file then holds, so a
// reader never finds a header that promises audio the file lacks (the creation header aside).
//
// Audio collects in a ring of four seconds; the owner appends once a second of a line has
// collected (the family decides when), and the finish appends the rest and hands the file on
// for its mark '0'. A file that could not be created still counts as recording: its appends
// and its finish fail and are logged in turn, and its name is handed on all the same.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "service/CaptureContext.h"

namespace vl {

class StereoRecording {
 public:
  static constexpr std::size_t kRingSize = 64000;
  // A second of one line: what the families collect between appends.
  static constexpr std::size_t kAppendBytes = 16000;

  // lineField: the line as the file name carries it ("7", "32").
  StereoRecording(const CaptureContext& context, std::string serial, std::string lineField);

  bool Recording() const { return recording_; }
  const std::filesystem::path& Path() const { return path_; }
  // Audio bytes of this recording: appended so far plus pending.
  std::uint64_t DataSize() const { return dataSize_; }
  std::size_t Pending() const { return pending_; }

  // A new file named by the wall clock's local time, mark '3'.
  void Start();
  // One stereo sample: first channel, second channel.
  void Store(std::uint8_t first, std::uint8_t second) {
    // Locals first: the byte stores could alias the members and force reloads.
    std::uint8_t* const ring = ring_.get();
    const std::size_t at = writePos_;
    ring[at] = first;
    ring[at + 1] = second;
    writePos_ = at + 2 == kRingSize ? 0 : at + 2;
    if (pending_ + 2 <= kRingSize) {
      pending_ += 2;
      dataSize_ += 2;
    }
  }
  // Header with the sizes, then the pending audio at the end. Pending is empty afterwards; audio
  // that could not be written is lost and no longer counted.
  void Append();
  // The last append, then the rename to mark '0': at once on the caller's thread when renameNow
  // (a thread on its way out), else by a rename worker.
  void Finish(bool renameNow = false);

 private:
  bool Write(bool finishing);

  const CaptureContext& context_;
  std::string serial_;
  std::string lineField_;
  std::unique_ptr<std::uint8_t[]> ring_;
  std::size_t writePos_ = 0;
  std::size_t pending_ = 0;
  std::uint64_t dataSize_ = 0;
  bool recording_ = false;
  std::filesystem::path path_;
};

}  // namespace vl
