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
    std::lock_guard lock(pool_.mutex_);
    pool_.changed_.notify_all();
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
  std::lock_guard lock(mutex_);
  if (stopping_ || !names_.insert(job.recordingName).second) return false;
  queue_.push_back(std::move(job));
  changed_.notify_all();
  return true;
}

void MoverPool::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  for (auto& w : workers_) w->Terminate();
  for (auto& w : workers_) w->WaitFor();
}

void MoverPool::WaitIdle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return (queue_.empty() && busy_ == 0) || stopping_; });
}

void MoverPool::Work(const std::stop_token& stop) {
  for (;;) {
    MoveJob job;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || stop.stop_requested() || !queue_.empty(); });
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
    std::lock_guard lock(mutex_);
    --busy_;
    names_.erase(job.recordingName);
    changed_.notify_all();
  }
}

}  // namespace vl
