#include "server/LinePushes.h"

#include "common/NewRecordNotice.h"
#include "common/NewRecordPush.h"

namespace vl::server {
namespace {

// Characters from1..to1 (1-based, inclusive), as far as the text reaches.
std::string_view Cut(std::string_view text, std::size_t from1, std::size_t to1) {
  if (from1 - 1 >= text.size()) return {};
  return text.substr(from1 - 1, to1 - from1 + 1);
}

std::string Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  return std::string(text);
}

// A short notice gives empty fields past its end.
NewRecordNotice NoticeOf(std::string_view bytes) {
  std::string whole(bytes.substr(0, kNewRecordNoticeSize));
  whole.resize(kNewRecordNoticeSize, '\0');
  return *DecodeNewRecordNotice(whole);
}

}  // namespace

PushMessage CallBeginPush(std::string_view serial, std::string_view line) {
  PushMessage m('b');
  m.Field(serial, 30).Field(line, 2);
  return m;
}

PushMessage CallInfoPush(std::string_view lineId, std::string_view number, std::string_view shownNumber,
                         bool direction) {
  PushMessage m('c');
  m.Field(lineId, 30).Field(number, 40).Field(shownNumber, 40).Field(direction ? "1" : "0", 2);
  return m;
}

PushMessage CallEndPush(bool clearNumber, std::string_view serial, std::string_view line) {
  PushMessage m('d');
  m.Field(clearNumber ? "1" : "0", 2).Field(serial, 30).Field(line, 2);
  return m;
}

PushMessage NewRecordPush(std::string_view notice) {
  PushMessage m(kNewRecordPushLetter);
  m.Raw(EncodeNewRecordPushFields(NewRecordPushOf(NoticeOf(notice))));
  return m;
}

std::string NoticeExtensions(std::string_view notice) { return Trim(NewRecordPushOf(NoticeOf(notice)).extensions); }

PushMessage NumberPush(std::string_view serial, std::string_view channel, std::string_view number,
                       std::string_view text, std::string_view direction) {
  PushMessage m('k');
  m.Field(serial, 30).Field(channel, 2).Field(number, 40).Field(text, 30).Field(direction, 2);
  return m;
}

PushMessage IpNumberPush(std::string_view r) {
  return NumberPush(Cut(r, 20, 34), Cut(r, 35, 36), Cut(r, 67, 106), Cut(r, 37, 66), Cut(r, 107, 107));
}

}  // namespace vl::server
