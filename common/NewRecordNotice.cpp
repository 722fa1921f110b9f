#include "common/NewRecordNotice.h"

#include "common/ConsoleField.h"
#include "common/Names.h"
#include "common/RecordInfoBlock.h"

namespace vl {
namespace {

struct Field {
  std::string NewRecordNotice::*member;
  std::size_t width;
};

constexpr Field kFields[] = {
    {&NewRecordNotice::DeviceSerial, 15}, {&NewRecordNotice::Channel, 2},
    {&NewRecordNotice::LineName, 16},     {&NewRecordNotice::Start, 19},
    {&NewRecordNotice::Length, 8},        {&NewRecordNotice::RecordInfo, kRecordInfoBlockSize},
};

}  // namespace

std::string EncodeNewRecordNotice(const NewRecordNotice& notice) {
  std::string out;
  for (const Field& f : kFields) {
    std::string value = (notice.*f.member).substr(0, f.width);
    value.resize(f.width, ' ');
    out += value;
  }
  return out;
}

FormatResult<NewRecordNotice> DecodeNewRecordNotice(std::string_view bytes) {
  if (bytes.size() != kNewRecordNoticeSize)
    return FormatError{"new-record notice of " + std::to_string(bytes.size()) +
                       " bytes, not 260"};
  NewRecordNotice notice;
  std::size_t at = 0;
  for (const Field& f : kFields) {
    notice.*f.member = std::string(bytes.substr(at, f.width));
    at += f.width;
  }
  return notice;
}

std::string NoticeLengthText(std::int64_t fileSize, std::string_view deviceSerial) {
  std::int64_t rate = deviceSerial.size() > 8 && deviceSerial[8] == 'T' ? 8000 : 16000;
  std::int64_t audio = fileSize > 44 ? fileSize - 44 : 0;
  return FormatSecondsBlank(audio / rate);
}

int NextNoticeCounter(int counter) {
  int next = counter + 1;
  return next >= kNoticeNames || next < 0 ? 0 : next;
}

std::string NoticeFileName(int counter) {
  return std::string(names::kNoticePrefix) + std::to_string(counter);
}

}  // namespace vl
