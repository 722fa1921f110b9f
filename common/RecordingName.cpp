#include "common/RecordingName.h"

#include <cstdio>

#include "common/DeviceSerial.h"

namespace vl {

namespace {

constexpr std::size_t kStartKeyLength = 19;
constexpr std::size_t kSerialAt = 21;          // 0-based
constexpr std::size_t kLineAt = 39;
constexpr std::string_view kSeparator = " - ";
constexpr std::string_view kExtension = ".wav";
constexpr std::size_t kMaxLineDigits = 3;

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int Number(std::string_view digits) {
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

bool InRange(const RecordingStart& s) {
  return s.year >= 1 && s.year <= 9999 && s.month >= 1 && s.month <= 12 && s.day >= 1 &&
         s.day <= 31 && s.hour >= 0 && s.hour <= 23 && s.minute >= 0 && s.minute <= 59 &&
         s.second >= 0 && s.second <= 60;
}

bool IsMark(char c) {
  return c == static_cast<char>(RecordingMark::InProgress) ||
         c == static_cast<char>(RecordingMark::Finished) ||
         c == static_cast<char>(RecordingMark::Piece);
}

bool IsLineField(std::string_view line) {
  return line.size() <= kMaxLineDigits && AllDigits(line);
}

}  // namespace

std::optional<std::string> FormatStartKey(const RecordingStart& s) {
  if (!InRange(s)) return std::nullopt;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d %02d %02d", s.day, s.month, s.year, s.hour,
                s.minute, s.second);
  return std::string(buf);
}

std::optional<RecordingStart> ParseStartKey(std::string_view k) {
  if (k.size() != kStartKeyLength) return std::nullopt;
  constexpr std::string_view shape = "dd.mm.yyyy hh mm ss";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    bool digit = k[i] >= '0' && k[i] <= '9';
    if (shape[i] == '.' || shape[i] == ' ' ? k[i] != shape[i] : !digit) return std::nullopt;
  }
  RecordingStart s{Number(k.substr(6, 4)), Number(k.substr(3, 2)),  Number(k.substr(0, 2)),
                   Number(k.substr(11, 2)), Number(k.substr(14, 2)), Number(k.substr(17, 2))};
  if (!InRange(s)) return std::nullopt;
  return s;
}

std::string QcLineField(int pair, int side) {
  return std::to_string(pair) + std::to_string(side);
}

std::optional<std::string> BuildRecordingName(const RecordingName& n) {
  auto key = FormatStartKey(n.start);
  if (!key || !IsValidSerial(n.serial) || !IsLineField(n.line)) return std::nullopt;
  std::string out(1, static_cast<char>(n.mark));
  out += *key;
  out += ' ';
  out += n.serial;
  out += kSeparator;
  out += n.line;
  out += kExtension;
  return out;
}

FormatResult<RecordingName> ParseRecordingName(std::string_view f) {
  auto refused = [&](const char* why) {
    return FormatError{"not a recording's name (" + std::string(why) + "): " + std::string(f)};
  };
  if (f.size() < kLineAt + 1 + kExtension.size() || !f.ends_with(kExtension)) return refused("length or extension");
  if (!IsMark(f[0])) return refused("mark");
  if (f[kSerialAt - 1] != ' ' || f.substr(kSerialAt + 15, kSeparator.size()) != kSeparator)
    return refused("separators");
  auto start = ParseStartKey(f.substr(1, kStartKeyLength));
  if (!start) return refused("start");
  std::string_view serial = f.substr(kSerialAt, 15);
  if (!IsValidSerial(serial)) return refused("serial");
  std::string_view line = f.substr(kLineAt, f.size() - kLineAt - kExtension.size());
  if (!IsLineField(line)) return refused("line");
  return RecordingName{static_cast<RecordingMark>(f[0]), *start, std::string(serial),
                       std::string(line)};
}

std::optional<std::string> WithMark(std::string_view fileName, RecordingMark mark) {
  if (!ParseRecordingName(fileName)) return std::nullopt;
  std::string out(fileName);
  out[0] = static_cast<char>(mark);
  return out;
}

std::optional<RecordingNameFields> ReadRecordingNameFields(std::string_view f) {
  constexpr std::size_t kTimeAt = 12;
  if (f.size() <= kLineAt + 2) return std::nullopt;
  std::string_view time = f.substr(kTimeAt, 8);
  const std::size_t first = time.find_first_not_of(' ');
  const std::size_t trimmed = first == std::string_view::npos ? 0 : time.find_last_not_of(' ') - first + 1;
  const std::size_t shift = trimmed == 8 ? 0 : 1;
  RecordingNameFields fields{f.substr(1, kStartKeyLength), time, f.substr(kSerialAt - shift, 15),
                             std::string(f.substr(kLineAt - shift, 2))};
  if (fields.line[1] == '.') fields.line = std::string("0") + fields.line[0];
  return fields;
}

std::optional<int> QcLineIndex(std::string_view line) {
  if (line.size() < 2 || !IsLineField(line)) return std::nullopt;
  int pair = Number(line.substr(0, line.size() - 1));
  int side = line.back() - '0';
  if (pair < 1 || (side != 1 && side != 2)) return std::nullopt;
  return 2 * pair + side - 3;
}

}  // namespace vl
