#include "manager/MoverPool.h"

#include "manager/ManagerLog.h"

namespace vl {

class MoverPool::Worker : public TThread {
 public:
  explicit Worker(MoverPool& pool) : pool_(pool) {}
  ~Worker() override { TerminateAndWait(); }

 protected:
  void Execute() override { pool_.Work(StopToken()); }
  void TerminatedSet() override {
    MutexLock lock(pool_.mutex_);
    pool_.changed_.NotifyAll();
  }

 private:
  MoverPool& pool_;
};

MoverPool::MoverPool(std::size_t workers, Runner runner) : runner_(std::move(runner)) {
  for (std::size_t i = 0; i < workers; ++i) {
    workers_.push_back(std::make_unique<Worker>(*this));
    workers_.back()->Resume();
  }
}

MoverPool::~MoverPool() { Stop(); }

bool MoverPool::Enqueue(MoveJob job) {
  MutexLock lock(mutex_);
  if (stopping_ || !names_.insert(job.recordingName).second) return false;
  queue_.push_back(std::move(job));
  changed_.NotifyAll();
  return true;
}

void MoverPool::Stop() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
    changed_.NotifyAll();
  }
  for (auto& w : workers_) w->Terminate();
  for (auto& w : workers_) w->WaitFor();
}

void MoverPool::WaitIdle() {
  MutexLock lock(mutex_);
  while (!(queue_.empty() && busy_ == 0) && !stopping_) changed_.Wait(mutex_);
}

void MoverPool::Work(const std::stop_token& stop) {
  for (;;) {
    MoveJob job;
    {
      MutexLock lock(mutex_);
      while (!stopping_ && queue_.empty() && changed_.Wait(mutex_, stop)) {
      }
      if (stopping_ || stop.stop_requested()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      ++busy_;
    }
    try {
      runner_(job);
    } catch (const std::exception& e) {
      // One recording's fault never ends the program; it stays for the next start.
      LogManager(job.recordingName + " - intake failed: " + e.what());
    }
    MutexLock lock(mutex_);
    --busy_;
    names_.erase(job.recordingName);
    changed_.NotifyAll();
  }
}

}  // namespace vl
