#include "common/NewRecordPush.h"

#include "common/ConsoleField.h"

namespace vl {
namespace {

struct Field {
  std::string NewRecordPushFields::*member;
  std::size_t width;
};

constexpr Field kFields[] = {
    {&NewRecordPushFields::serial, 30},   {&NewRecordPushFields::channel, 2},
    {&NewRecordPushFields::lineName, 30}, {&NewRecordPushFields::start, 30},
    {&NewRecordPushFields::length, 10},   {&NewRecordPushFields::number, 35},
    {&NewRecordPushFields::extensions, 100}, {&NewRecordPushFields::callerId, 30},
    {&NewRecordPushFields::mark, 3},
};

// Where the call information of a notice keeps its values (after their four-byte tags).
std::string Cut(const std::string& text, std::size_t from, std::size_t width) {
  return from < text.size() ? text.substr(from, width) : std::string();
}

}  // namespace

NewRecordPushFields NewRecordPushOf(const NewRecordNotice& n) {
  NewRecordPushFields p;
  p.serial = n.DeviceSerial;
  p.channel = n.Channel;
  p.lineName = n.LineName;
  p.start = n.Start;
  p.length = n.Length;
  p.number = Cut(n.RecordInfo, 4, 35);
  p.callerId = Cut(n.RecordInfo, 75, 28);
  p.extensions = Cut(n.RecordInfo, 107, 93);
  p.mark = '0';  // a char, not "0": GCC 12 takes the inlined copy of a literal for an overlap
  return p;
}

std::string EncodeNewRecordPushFields(const NewRecordPushFields& fields) {
  std::string out;
  out.reserve(kNewRecordPushFieldsSize);
  for (const Field& f : kFields) out += PackField(fields.*f.member, f.width);
  return out;
}

FormatResult<NewRecordPushFields> DecodeNewRecordPushFields(std::string_view bytes) {
  if (bytes.size() != kNewRecordPushFieldsSize)
    return FormatError{"new-record push of " + std::to_string(bytes.size()) + " bytes, not " +
                       std::to_string(kNewRecordPushFieldsSize)};
  NewRecordPushFields fields;
  std::size_t at = 0;
  for (const Field& f : kFields) {
    fields.*f.member = UnpackField(bytes.substr(at, f.width));
    at += f.width;
  }
  return fields;
}

}  // namespace vl
