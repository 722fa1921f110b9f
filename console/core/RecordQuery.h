// The record query: the request the selection dialog sends, and the query kept while its
// result is shown, against which new records are tested.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/NumberList.h"

namespace vl::console {

// What the selection dialog holds. Dates "dd.mm.yyyy", times "hh:mm:ss" (a time picker's
// "h:mm:ss" is accepted); texts UTF-8.
struct QueryForm {
  bool UseFrom = true;
  std::string FromDate, FromTime;
  bool UseTo = true;
  std::string ToDate, ToTime;
  bool UseLines = false;
  std::string Lines;
  bool UseExtensions = false;
  std::string Extensions;
  bool UseNumbers = false;
  std::string Numbers;
};

// The four bound texts as sent: an open start is 01.01.1899 00:00:00, an open end
// 01.01.2099 23:59:59.
struct QueryBounds {
  std::string DateFrom, TimeFrom, DateTo, TimeTo;
};
QueryBounds BoundsOf(const QueryForm& form);

// QueryRecordsRequest ("d"): the bytes written to the server; the filter texts trimmed.
std::string BuildQueryRecordsRequest(const QueryForm& form);

// A start as the number yyyymmddhhmmss (ordered like the date and time), from "dd.mm.yyyy"
// and "hh:mm:ss"; nullopt unless both have exactly that shape with digits in place.
std::optional<std::int64_t> StartNumber(std::string_view date, std::string_view time);

// The same number from a push's start key "yyyymmdd,hhmmss".
std::optional<std::int64_t> ParseStartKey(std::string_view key);

// The query whose result is shown.
struct ActiveQuery {
  std::int64_t From = 0;
  std::int64_t To = 0;
  bool ByLines = false, ByExtensions = false, ByNumbers = false;
  // As typed (untrimmed): the dialog shows them again at the next query.
  std::string LinesText, ExtensionsText, NumbersText;
  NumberList Lines, Extensions, Numbers;

  // Takes a sent query; a bound that does not convert keeps the previous value.
  void Store(const QueryForm& form);
};

}  // namespace vl::console
