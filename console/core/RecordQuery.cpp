#include "console/core/RecordQuery.h"

#include <cctype>

#include "common/ConsoleField.h"
#include "common/platform/Cp1251.h"

namespace vl::console {
namespace {

constexpr std::size_t kBoundWidth = 30;
constexpr std::size_t kFlagWidth = 1;
constexpr std::size_t kListWidth = 500;

std::string Trimmed(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

// Time pickers drop the leading zero of the hour.
std::string PaddedTime(std::string_view time) {
  std::string t = time.size() == 7 ? "0" : "";
  t += time;
  return t;
}

bool DigitsAt(std::string_view text, std::size_t pos, std::size_t count) {
  if (pos + count > text.size()) return false;
  for (std::size_t i = pos; i < pos + count; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

std::int64_t Digits(std::string_view text, std::size_t pos, std::size_t count) {
  std::int64_t v = 0;
  for (std::size_t i = pos; i < pos + count; ++i) v = v * 10 + (text[i] - '0');
  return v;
}

}  // namespace

QueryBounds BoundsOf(const QueryForm& form) {
  QueryBounds b;
  b.DateFrom = form.UseFrom ? form.FromDate : "01.01.1899";
  b.TimeFrom = form.UseFrom ? PaddedTime(form.FromTime) : "00:00:00";
  b.DateTo = form.UseTo ? form.ToDate : "01.01.2099";
  b.TimeTo = form.UseTo ? PaddedTime(form.ToTime) : "23:59:59";
  return b;
}

std::string BuildQueryRecordsRequest(const QueryForm& form) {
  QueryBounds b = BoundsOf(form);
  std::string out;
  out.reserve(2 + 4 * kBoundWidth + 3 * (kFlagWidth + kListWidth));
  out += PackField("d", 2);
  out += PackField(b.DateFrom, kBoundWidth);
  out += PackField(b.TimeFrom, kBoundWidth);
  out += PackField(b.DateTo, kBoundWidth);
  out += PackField(b.TimeTo, kBoundWidth);
  auto filter = [&](bool use, const std::string& text) {
    out += PackField(use ? "1" : "0", kFlagWidth);
    out += PackField(Utf8ToCp1251(Trimmed(text)), kListWidth);
  };
  filter(form.UseLines, form.Lines);
  filter(form.UseExtensions, form.Extensions);
  filter(form.UseNumbers, form.Numbers);
  return out;
}

std::optional<std::int64_t> StartNumber(std::string_view date, std::string_view time) {
  if (date.size() != 10 || date[2] != '.' || date[5] != '.' || !DigitsAt(date, 0, 2) ||
      !DigitsAt(date, 3, 2) || !DigitsAt(date, 6, 4))
    return std::nullopt;
  if (time.size() != 8 || time[2] != ':' || time[5] != ':' || !DigitsAt(time, 0, 2) ||
      !DigitsAt(time, 3, 2) || !DigitsAt(time, 6, 2))
    return std::nullopt;
  std::int64_t ymd = Digits(date, 6, 4) * 10000 + Digits(date, 3, 2) * 100 + Digits(date, 0, 2);
  std::int64_t hms = Digits(time, 0, 2) * 10000 + Digits(time, 3, 2) * 100 + Digits(time, 6, 2);
  return ymd * 1000000 + hms;
}

std::optional<std::int64_t> ParseStartKey(std::string_view key) {
  if (key.size() != 15 || key[8] != ',' || !DigitsAt(key, 0, 8) || !DigitsAt(key, 9, 6))
    return std::nullopt;
  return Digits(key, 0, 8) * 1000000 + Digits(key, 9, 6);
}

void ActiveQuery::Store(const QueryForm& form) {
  QueryBounds b = BoundsOf(form);
  if (auto from = StartNumber(b.DateFrom, b.TimeFrom)) From = *from;
  if (auto to = StartNumber(b.DateTo, b.TimeTo)) To = *to;
  ByLines = form.UseLines;
  ByExtensions = form.UseExtensions;
  ByNumbers = form.UseNumbers;
  LinesText = form.Lines;
  ExtensionsText = form.Extensions;
  NumbersText = form.Numbers;
  Lines = NumberList(LinesText);
  Extensions = NumberList(ExtensionsText);
  Numbers = NumberList(NumbersText);
}

}  // namespace vl::console
