// count.txt in the VLManager folder: the two steps of the QC and QCX silence measure, as text
// "<idle step> <active step>" ("4 2000" when the service writes it). Each is a whole number
// 1..65535; anything else would stop sides from ever starting or ending, so a file that does not
// hold two such numbers (blanks between, a line end allowed) is refused and the defaults serve.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "common/FormatResult.h"
#include "service/RenFileThread.h"

namespace vl {

struct QcSteps {
  std::int32_t idleStep = 4;
  std::int32_t activeStep = 2000;
  bool operator==(const QcSteps&) const = default;
};

inline constexpr std::string_view kDefaultCountText = "4 2000";

FormatResult<QcSteps> ParseCountFile(std::string_view text);

// Reads count.txt of the folder, creating it with the defaults when it is missing; a file that
// cannot be read or parsed gives the defaults and a log line under `who`.
QcSteps LoadCountFile(const std::filesystem::path& managerFolder, const LogSink& log, std::string_view who);

}  // namespace vl
