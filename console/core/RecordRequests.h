// The requests that act on stored recordings, as the bytes written to the server. Texts
// are UTF-8 and go out in CP1251. A record is named by its line, date and time (number
// and caller ID travel along but do not choose the file).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "console/core/RecordRow.h"

namespace vl::console {

// "dd.mm.yyyy hh mm ss": the date, a blank, the time with characters 3 and 6 blank.
std::string RecordDateTime(std::string_view date, std::string_view time);

// RecordKey: LineName 30, DateTime 30, Number 50, CallerId 50.
std::string BuildRecordKey(const RecordRow& row);

// GetRecordingRequest ("i"); the answer is the file's bytes until the server closes.
std::string BuildGetRecordingRequest(const RecordRow& row);

// SetCommentRequest ("m"): LineName 30, Date 30, Time 30, Comment 100.
std::string BuildSetCommentRequest(const RecordRow& row, std::string_view comment);

// KeepRecordRequest ("r"): LineName 30, DateTime 30, NotAutoDelete "1" or "0".
std::string BuildKeepRecordRequest(const RecordRow& row, bool keep);

// DeleteRecordsRequest ("n"): Count 10, then a RecordKey per row in the order given.
std::string BuildDeleteRecordsRequest(std::span<const RecordRow* const> rows);

}  // namespace vl::console
