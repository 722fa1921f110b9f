// The new-record notice `play<N>` that VLManager drops into TempData for every stored
// recording and VLHttp reads: 260 CP1251 bytes with no separators: serial (15), channel
// (2), line name (16), start "dd.mm.yyyy hh mm ss" (19), length "hh mm ss" (8) and the
// 200-byte RecordInfoBlock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/FormatResult.h"

namespace vl {

inline constexpr std::size_t kNewRecordNoticeSize = 260;
inline constexpr int kNoticeNames = 90;

// Fields as they stand in the notice, untrimmed (the push carries them unchanged).
struct NewRecordNotice {
  std::string DeviceSerial;  // 15
  std::string Channel;       // 2
  std::string LineName;      // 16
  std::string Start;         // 19
  std::string Length;        // 8
  std::string RecordInfo;    // 200, see RecordInfoBlock.h
};

// Each field blank-padded or cut to its width.
std::string EncodeNewRecordNotice(const NewRecordNotice& notice);

// Exactly 260 bytes; a shorter or longer file is refused (notices are written whole
// under a temporary name, so a short one is damaged, not unfinished).
FormatResult<NewRecordNotice> DecodeNewRecordNotice(std::string_view bytes);

// Whole seconds of audio behind the 44-byte header: 8000 bytes a second for the QT
// family (9th serial character 'T'), 16000 for the others; as "hh mm ss".
std::string NoticeLengthText(std::int64_t fileSize, std::string_view deviceSerial);

// The counter runs 1, 2, ..., 89, 0, 1, ...: the next value after counter.
int NextNoticeCounter(int counter);

// "play" and the counter in decimal.
std::string NoticeFileName(int counter);

}  // namespace vl
