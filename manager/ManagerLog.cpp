#include "manager/ManagerLog.h"

#include "common/Names.h"
#include "common/platform/FileModes.h"
#include "common/platform/RootPath.h"
#include "common/platform/WholeFile.h"

namespace vl {
namespace {

constexpr int kAttempts = 20;

}  // namespace

Logger& ManagerLog() {
  static Logger log(std::filesystem::path(ExecutableFolder()) / names::kManagerLog, {.mode = kLogFileMode});
  return log;
}

void SetManagerLogPath(std::string path) { ManagerLog().SetFile(std::move(path)); }

void AppendManagerLog(std::string_view text) { ManagerLog().Append(text, kAttempts); }

void LogManager(std::string_view message) { ManagerLog().Write({}, message, kAttempts); }

}  // namespace vl
