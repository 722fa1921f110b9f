#include "service/RenFileThread.h"

#include <system_error>

#include "common/RecordingName.h"
#include "common/platform/ExchangeFile.h"

namespace vl {

RenameOutcome FinishRename(const std::filesystem::path& folder, const std::string& fileName, const LogSink& log,
                           Clock& clock, int attempts) {
  const std::optional<std::string> target = WithMark(fileName, RecordingMark::Finished);
  if (!target) return RenameOutcome::NotARecording;
  const auto from = folder / fileName;
  const auto to = folder / *target;
  for (int i = 0; i < attempts; ++i) {
    if (i > 0) clock.SleepFor(std::chrono::milliseconds(10));
    std::error_code ec = RenameNoReplace(from, to);
    if (!ec) return RenameOutcome::Renamed;
    if (ec == std::errc::file_exists) {
      if (log) log("RenFile", "Файл уже существует, переименование отменено: " + to.string());
      return RenameOutcome::TargetExists;
    }
    std::error_code existsError;
    if (!std::filesystem::exists(from, existsError) && !existsError) {
      if (log) log("RenFile", "Файл исчез, переименование отменено: " + from.string());
      return RenameOutcome::SourceGone;
    }
  }
  if (log) log("RenFile", "Ошибка переименования файла " + from.string());
  return RenameOutcome::GaveUp;
}

void RenameWorkers::Start(const std::filesystem::path& recording) {
  auto thread = std::make_unique<RenFileThread>(recording.parent_path(), recording.filename().string(), log_, clock_);
  thread->Resume();
  MutexLock lock(mutex_);
  // Drop the workers that are done so the list stays short on a long run.
  std::erase_if(threads_, [](const auto& t) { return t->Finished(); });
  threads_.push_back(std::move(thread));
}

void RenameWorkers::WaitAll() {
  std::vector<std::unique_ptr<RenFileThread>> threads;
  {
    MutexLock lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& t : threads) t->WaitFor();
}

}  // namespace vl
