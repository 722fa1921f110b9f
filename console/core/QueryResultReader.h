// Reads the QueryResultPush stream (after its letter field) as it arrives, in pieces of any
// size, into record rows. Database mode: progress fields, "y", BlockCount, BlockCount blocks
// of 100 fixed-position rows, Remainder and one last block. File-scan mode ("n"): batches
// of "yes", Count and Count rows of fields, ended by any other marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/core/RecordRow.h"

namespace vl::console {

inline constexpr std::size_t kResultBlockSize = 19000;
inline constexpr std::size_t kResultRowSize = 187;
inline constexpr std::size_t kRowsPerBlock = 100;

// What one Feed saw, for the progress window and the window caption; only the latest
// value of each matters.
struct QueryResultProgress {
  std::optional<int> Progress;  // server's percentage, 0 to 100 (database mode)
  bool ProgressDone = false;    // progress ended: bar to 100 and hide the window
  std::optional<std::int64_t> CaptionCount;  // running row count to show
  bool CaptionRunning = false;               // the count is shown with "..." (file scan)
};

class QueryResultReader {
 public:
  enum class State { Reading, Complete, Failed };

  QueryResultReader();

  // Takes the next bytes of the stream. Bytes after the end of the result are ignored; a
  // numeric field that is not a number fails the result.
  QueryResultProgress Feed(std::span<const std::uint8_t> bytes);
  QueryResultProgress Feed(std::string_view bytes) {
    return Feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }

  // The connection ended: a result still being read has failed.
  void EndOfStream();

  State GetState() const { return state_; }
  bool DatabaseMode() const { return databaseMode_; }
  // The count for the caption (ResultRowCount).
  std::int64_t RowCount() const { return rowCount_; }

  // The rows received so far, in grid order: database rows as they came, file-scan rows
  // newest first (equal starts in arrival order, rows without a readable start last).
  std::vector<RecordRow> TakeRows();

  // Bytes that complete the field being read: a blocking reader asks for exactly these,
  // so it never waits for bytes past the end of the result.
  std::size_t Missing() const { return Need() - partial_.size(); }

 private:
  enum class Step { Mode, Progress, BlockCount, Block, Remainder, LastBlock, ScanMarker,
                    ScanCount, ScanField };
  void Field(std::string_view bytes, QueryResultProgress& out);
  void AppendBlock(std::string_view block, std::size_t rows);
  void Fail() { state_ = State::Failed; }
  std::size_t Need() const;

  State state_ = State::Reading;
  Step step_ = Step::Mode;
  bool databaseMode_ = false;
  std::string partial_;
  std::int64_t blockCount_ = 0;
  std::int64_t blocksRead_ = 0;
  std::int64_t remainder_ = 0;
  std::int64_t batchLeft_ = 0;
  std::size_t scanField_ = 0;
  std::int64_t rowCount_ = 0;
  RecordRow scanRow_;
  std::vector<RecordRow> rows_;
};

}  // namespace vl::console
