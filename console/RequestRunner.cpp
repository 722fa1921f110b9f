#include "console/RequestRunner.h"

#include <algorithm>

namespace vl::console {

void RequestRunner::Start(std::function<void(const SocketCancel&)> work, std::function<void()> report) {
  Job& job = jobs_.emplace_back();
  job.id = ++lastId_;
  job.cancel = std::make_shared<SocketCancel>();
  // The thread touches only its own cancel and outcome; Stop() joins it before the runner goes.
  job.thread = std::thread([this, id = job.id, cancel = job.cancel, work = std::move(work),
                            report = std::move(report)]() mutable {
    work(*cancel);
    QMetaObject::invokeMethod(
        this, [this, id, report = std::move(report)] { Finish(id, report); }, Qt::QueuedConnection);
  });
}

void RequestRunner::Finish(std::uint64_t id, const std::function<void()>& report) {
  auto it = std::find_if(jobs_.begin(), jobs_.end(), [id](const Job& j) { return j.id == id; });
  if (it == jobs_.end()) return;  // stopped: the outcome no longer has a reader
  it->thread.join();
  jobs_.erase(it);
  report();
}

void RequestRunner::Stop() {
  for (Job& job : jobs_) job.cancel->Cancel();
  for (Job& job : jobs_) job.thread.join();
  jobs_.clear();
}

}  // namespace vl::console
