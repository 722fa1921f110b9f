// A record announced by NewRecordPush while a result is shown, and the test whether it
// belongs to the shown query.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/NewRecordPush.h"
#include "console/core/PushMessages.h"
#include "console/core/RecordQuery.h"

namespace vl::console {

// The push's fields as the console holds them: UTF-8.
NewRecordPush NewRecordPushOfWire(const NewRecordPushFields& fields);

// Texts UTF-8, as the grid will show them.
struct NewRecord {
  std::string DeviceSerial;
  std::string Line;  // the Channel as received
  std::string LineName;
  std::string RecordDate;    // "dd.mm.yyyy"
  std::string RecordTime;    // "hh:mm:ss"
  std::string RecordLength;  // "hh:mm:ss"
  std::string Number;
  std::string Extensions;
  std::string CallerId;
  std::string Mark;
  std::string StartKey;  // "yyyymmdd,hhmmss"
};

// The push's fields after the letter field; nullopt unless exactly kNewRecordPushFieldsSize
// bytes. The push's "dd.mm.yyyy hh mm ss" and "hh mm ss" get their colons back.
std::optional<NewRecord> ParseNewRecordPush(std::string_view fields);

// The same from the push as the listener's parser read it (fields unpacked, UTF-8).
NewRecord NewRecordOf(const NewRecordPush& push);

// The transfer mark when the record passes the shown query's period and filters; nullopt
// when it does not or cannot be read (a mark or start that is no number). A mark m > 0
// tests only the record's m-th extension against the extensions filter.
std::optional<int> AcceptNewRecord(const ActiveQuery& query, const NewRecord& record);

}  // namespace vl::console
