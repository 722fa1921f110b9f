#include "server/LinePushes.h"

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

}  // namespace

PushMessage CallBeginPush(std::string_view serial, std::string_view line) {
  PushMessage m('b');
  m.Field(serial, 30).Field(line, 2);
  return m;
}

PushMessage CallEndPush(bool clearNumber, std::string_view serial, std::string_view line) {
  PushMessage m('d');
  m.Field(clearNumber ? "1" : "0", 2).Field(serial, 30).Field(line, 2);
  return m;
}

PushMessage NewRecordPush(std::string_view n) {
  PushMessage m('a');
  m.Field(Cut(n, 1, 15), 30)
      .Field(Cut(n, 16, 17), 2)
      .Field(Cut(n, 18, 33), 30)
      .Field(Cut(n, 34, 52), 30)
      .Field(Cut(n, 53, 60), 10)
      .Field(Cut(n, 65, 99), 35)
      .Field(Cut(n, 168, 260), 100)
      .Field(Cut(n, 136, 163), 30)
      .Field("0", 3);
  return m;
}

std::string NoticeExtensions(std::string_view notice) { return Trim(Cut(notice, 168, 260)); }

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
