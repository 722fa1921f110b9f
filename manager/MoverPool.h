// The movers: recordings handed over by the intake watcher are taken in by a few worker
// threads (a burst of calls never becomes a burst of threads). A recording already queued or
// being taken in is not queued twice, so one name is never worked on by two movers at once:
// that is what keeps a resumed intake and a new one of the same recording apart. Stop() lets
// each worker finish the recording it is on; recordings still queued stay in TempData for the
// next start.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/platform/Mutex.h"
#include "common/platform/TThread.h"
#include "manager/MoveFile.h"

namespace vl {

class MoverPool {
 public:
  using Runner = std::function<void(const MoveJob&)>;
  MoverPool(std::size_t workers, Runner runner);
  ~MoverPool();

  // False when the recording is already queued or in work, or the pool stopped.
  bool Enqueue(MoveJob job);
  void Stop();
  // Waits until nothing is queued or in work (tests, benchmarks).
  void WaitIdle();

 private:
  class Worker;
  void Work(const std::stop_token& stop);

  Runner runner_;
  Mutex mutex_;
  ConditionVariable changed_;
  std::deque<MoveJob> queue_ GUARDED_BY(mutex_);
  std::set<std::string> names_ GUARDED_BY(mutex_);  // queued or in work
  std::size_t busy_ GUARDED_BY(mutex_) = 0;
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace vl
