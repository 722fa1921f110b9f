// The device files QT, QB, QC and QMS of the VLManager folder: a fixed number of fixed-size
// text records, one per recorder, whose fields several programs read and update in place.
// Everything here is pure: layouts, field positions and accessors over bytes already read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/DeviceSerial.h"

namespace vl {

enum class DeviceFileKind { Qt, Qb, Qc, Qms };

struct DeviceFileLayout {
  std::string_view name;         // file name in the VLManager folder
  std::size_t recordSize;
  std::size_t recordCount;       // records the programs use (a shipped QC holds 30)
  std::size_t lineSlots;
  std::size_t firstSlot;         // offset of line 1's mark; slots are kLineSlotSize apart
  std::size_t qualityOffset;     // QualityPercent
  std::size_t syncMarkOffset;    // SyncMark
};

const DeviceFileLayout& LayoutOf(DeviceFileKind kind);

// The file that keeps a serial's record: by its 9th character ('M' and '7' share QMS).
std::optional<DeviceFileKind> DeviceFileKindOf(std::string_view serial);
std::optional<DeviceFileKind> DeviceFileKindOf(DeviceFamily family);

// Offsets inside a record.
inline constexpr std::size_t kRecordNumberOffset = 0;
inline constexpr std::size_t kOnlineMarkOffset = 3;
inline constexpr std::size_t kSerialOffset = 5;
inline constexpr std::size_t kLineSlotSize = 19;
inline constexpr std::size_t kLineNameWidth = 16;
// QB only.
inline constexpr std::size_t kMsk1Offset = 21;
inline constexpr std::size_t kMsk2Offset = 23;
inline constexpr std::size_t kSyncStateOffset = 25;
inline constexpr std::size_t kMskDetectRequestOffset = 63;

inline constexpr char kMarkOn = '+';
inline constexpr char kMarkOff = '-';

// Offset of line `line`'s name (line counted from 0), nullopt beyond the family's slots.
std::optional<std::size_t> LineNameOffset(DeviceFileKind kind, std::size_t line);

// Offset of line `line`'s LineMark, nullopt where there is none: QB keeps other values in
// its mark places, and QC/QMS keep QualityPercent and SyncMark in line 5's.
std::optional<std::size_t> LineMarkOffset(DeviceFileKind kind, std::size_t line);

// Absolute file position of a field; nullopt when the record or the field's bytes lie
// outside the family's records.
std::optional<std::size_t> FieldPosition(DeviceFileKind kind, std::size_t record,
                                         std::size_t offset, std::size_t width = 1);

// Blank-padded (or cut) field texts as the records hold them.
std::string EncodeSerialField(std::string_view serial);   // 15 bytes
std::string EncodeLineNameField(std::string_view name);   // 16 bytes

// Text of a record field: up to the first NUL, blanks and control characters trimmed.
std::string FieldText(std::span<const std::uint8_t> bytes);

// One record, checked to be whole when made; every accessor reads inside it.
class DeviceRecordView {
 public:
  static std::optional<DeviceRecordView> Make(DeviceFileKind kind,
                                              std::span<const std::uint8_t> record);

  DeviceFileKind Kind() const { return kind_; }
  std::span<const std::uint8_t> Bytes() const { return bytes_; }
  std::uint8_t Byte(std::size_t offset) const { return bytes_[offset]; }

  bool Online() const { return bytes_[kOnlineMarkOffset] == kMarkOn; }
  std::string Serial() const;  // trimmed; empty for a free record
  bool IsFree() const { return Serial().empty(); }
  std::optional<std::string> LineName(std::size_t line) const;  // trimmed
  std::optional<char> LineMark(std::size_t line) const;
  std::uint8_t QualityPercent() const { return bytes_[layout().qualityOffset]; }
  char SyncMark() const { return static_cast<char>(bytes_[layout().syncMarkOffset]); }
  // QB family; nullopt in the other files.
  std::optional<std::uint8_t> Msk1() const;
  std::optional<std::uint8_t> Msk2() const;
  std::optional<char> SyncState() const;
  std::optional<char> MskDetectRequest() const;

 private:
  DeviceRecordView(DeviceFileKind kind, std::span<const std::uint8_t> bytes)
      : kind_(kind), bytes_(bytes) {}
  const DeviceFileLayout& layout() const { return LayoutOf(kind_); }

  DeviceFileKind kind_;
  std::span<const std::uint8_t> bytes_;
};

// A whole device file as read; a short or torn file offers only its whole records.
class DeviceFileView {
 public:
  DeviceFileView(DeviceFileKind kind, std::span<const std::uint8_t> file)
      : kind_(kind), file_(file) {}

  // Whole records present, at most the family's recordCount.
  std::size_t RecordCount() const;
  std::optional<DeviceRecordView> Record(std::size_t index) const;
  // The record holding the serial (trimmed comparison), and the first free one.
  std::optional<std::size_t> FindSerial(std::string_view serial) const;
  std::optional<std::size_t> FirstFree() const;

 private:
  DeviceFileKind kind_;
  std::span<const std::uint8_t> file_;
};

// The device configuration file is named by the serial alone; nullopt for a bad serial.
std::optional<std::string> DeviceConfigFileName(std::string_view serial);

// The MSK file ("1" + serial): the two values found by automatic detection, exactly 2 bytes.
struct MskValues {
  std::uint8_t msk1 = 0;
  std::uint8_t msk2 = 0;
};
std::optional<std::string> MskFileName(std::string_view serial);  // nullopt for a bad serial
std::optional<MskValues> ParseMskFile(std::span<const std::uint8_t> bytes);
std::array<std::uint8_t, 2> EncodeMskFile(MskValues values);

}  // namespace vl
