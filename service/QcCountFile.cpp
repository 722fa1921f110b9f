#include "service/QcCountFile.h"

#include <charconv>
#include <string>

#include "common/Names.h"
#include "common/platform/ExchangeFile.h"
#include "common/platform/WholeFile.h"

namespace vl {
namespace {

constexpr std::size_t kMaxCountFile = 4096;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

FormatResult<QcSteps> ParseCountFile(std::string_view text) {
  if (text.ends_with("\r\n"))
    text.remove_suffix(2);
  else if (text.ends_with("\n"))
    text.remove_suffix(1);
  std::int32_t values[2] = {0, 0};
  std::size_t at = 0;
  for (int i = 0; i < 2; ++i) {
    const std::size_t start = at;
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (i == 1 && at == start) return FormatError{"no blank between the two numbers"};
    const char* begin = text.data() + at;
    auto [end, ec] = std::from_chars(begin, text.data() + text.size(), values[i]);
    if (ec != std::errc() || end == begin) return FormatError{"not a whole number"};
    if (values[i] < 1 || values[i] > 65535) return FormatError{"a step outside 1..65535"};
    at += static_cast<std::size_t>(end - begin);
  }
  while (at < text.size() && IsBlank(text[at])) ++at;
  if (at != text.size()) return FormatError{"more than two numbers"};
  return QcSteps{values[0], values[1]};
}

QcSteps LoadCountFile(const std::filesystem::path& managerFolder, const LogSink& log, std::string_view who) {
  const auto path = managerFolder / names::kCountFile;
  std::error_code error;
  auto text = ReadWholeFile(path, kMaxCountFile, error);
  if (!text && error == std::errc::no_such_file_or_directory) {
    // Two devices starting together: one creates it, the other finds it there.
    WriteExchangeFile(path, kDefaultCountText, {.noReplace = true});
    return {};
  }
  FormatResult<QcSteps> steps = text ? ParseCountFile(*text) : FormatResult<QcSteps>(FormatError{error.message()});
  if (steps) return *steps;
  if (log)
    log(who, "Ошибка в файле " + path.string() + " (" + steps.error() + "), взяты шаги " +
                 std::string(kDefaultCountText));
  return {};
}

}  // namespace vl
