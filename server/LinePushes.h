// The pushes of the line watchers: call begin "b", call end "d", new record "a", number "k"
// and call information "c", built from what the watchers read (texts CP1251).
#pragma once

#include <string>
#include <string_view>

#include "server/PushSender.h"

namespace vl::server {

PushMessage CallBeginPush(std::string_view serial, std::string_view line);
// clearNumber: the console also clears the line's number display.
PushMessage CallEndPush(bool clearNumber, std::string_view serial, std::string_view line);

// The fields of a new-record notice cut at their places, unchanged; a short notice gives
// empty fields past its end.
PushMessage NewRecordPush(std::string_view notice);
// The notice's extension list (characters 168 to 260), trimmed.
std::string NoticeExtensions(std::string_view notice);

PushMessage NumberPush(std::string_view serial, std::string_view channel, std::string_view number,
                       std::string_view text, std::string_view direction);

// Call information of a telephony line "c": the line (normalised), the other party's number, the
// number shown in the line's number column, and the direction ("1" or "0").
PushMessage CallInfoPush(std::string_view lineId, std::string_view number, std::string_view shownNumber,
                         bool direction);

// From the 107 characters of IP call data: serial 20-34, channel 35-36, text 37-66,
// number 67-106, direction 107.
PushMessage IpNumberPush(std::string_view record);

}  // namespace vl::server
