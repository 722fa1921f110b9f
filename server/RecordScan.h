// The record query "d" when the server keeps no call database: the stored recordings
// themselves are walked (storage folder/VoiceData/<yyyymmdd>/<line><hhmmss>.wav), each
// file's call information read from its tail (or from the older header that carried it),
// and the listed ones streamed as the file-scan mode of the push "f": batches of "yes",
// a count and up to 10 rows, ended by "no".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/FieldConnection.h"
#include "common/platform/NamedMutex.h"
#include "server/RecordQuery.h"
#include "server/RecordVisibility.h"

namespace vl::server {

inline constexpr std::size_t kScanBatchRows = 10;
// The bytes of a file's start that the scan reads: enough for the older header's texts.
inline constexpr std::size_t kScanHeadSize = 512;

// One listed recording, texts in CP1251.
struct ScanRow {
  std::string StartTime;  // "dd.mm.yyyy hh:mm:ss"
  std::string LineName;
  std::string Length;  // "hh:mm:ss"
  std::string Number, Extensions, CallerId, Comment;
  bool Kept = false;
  int ExtensionIndex = 0;
};

// The call information of one stored recording.
struct StoredCall {
  std::string Number, Extensions, CallerId, Comment;
  bool Kept = false;
  std::int8_t CodeByte = 0;
  // Read from an older header: its extension text is compared whole, not as a list, and
  // a text it lacks is empty.
  bool OldHeader = false;
  std::uint32_t BytesPerSecond = 0;
};

// From the file's first bytes (up to kScanHeadSize, fewer for a shorter file), its last
// 200 bytes and its size. nullopt when the file carries no call information the scan can
// read: no "NUM" in the tail, a damaged older header, or a file too short for either.
std::optional<StoredCall> ParseStoredCall(std::string_view head, std::string_view tail, std::uint64_t fileSize);

// Whether the recording passes the number and extension filters and the user's visibility.
bool StoredCallPasses(const StoredCall& call, const QueryFilters& filters, const RecordVisibility& visibility);

// The duration shown for a stored file: its bytes past a 44-byte header at the file's
// rate, never below 1000 bytes a second.
std::string StoredLength(std::uint64_t fileSize, std::uint32_t bytesPerSecond);

// Walks the store: day folders of the period newest first, their files latest start
// first; the period and line filter use the names alone, so other files are never opened.
// Damaged, short or unreadable files and names that do not fit the store's pattern are
// skipped. storeLock (may be null) is held while a day folder is read, never while emit
// runs; emit returning false ends the walk (the console is gone).
void ScanStoredRecordings(const std::string& storageFolder, const QueryPeriod& period,
                          const QueryFilters& filters, const RecordVisibility& visibility,
                          NamedMutex* storeLock, const std::function<bool(const ScanRow&)>& emit);

// The nine fields of a row, packed.
std::string EncodeScanRow(const ScanRow& row);

// The file-scan stream on the console's connection: full batches as rows come, the rest
// and "no" at the end. A write that fails ends the stream (false from then on).
class ScanBatches {
 public:
  explicit ScanBatches(FieldConnection& out) : out_(out) {}
  bool Add(const ScanRow& row);
  bool Finish();

 private:
  bool Flush();
  FieldConnection& out_;
  std::string pending_;
  std::size_t count_ = 0;
  bool failed_ = false;
};

}  // namespace vl::server
