// Runs the window's requests off its thread (KeePassXC's runThenCallback): each on a thread
// of its own, its outcome handed back to the thread of the object that owns the runner. The
// window keeps painting and taking input while a request waits for its answer or time-out.
//
//   requests_->Run([host](const SocketCancel& cancel) { SendRequest(host, bytes, timeout, &cancel); },
//                  [this](RequestOutcome<std::monostate> sent) { if (!sent) ShowMessage(...); });
//
// Stop() fires every running request's SocketCancel (its connect, read or write ends at once),
// waits for the threads and drops their outcomes: what a window does when it closes.
#pragma once

#include <QObject>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/platform/Socket.h"

namespace vl::console {

// A request's result, or the text of the failure (a ConnectionError's) that ended it.
template <class T>
struct RequestOutcome {
  std::optional<T> value;
  std::string error;

  explicit operator bool() const { return value.has_value(); }
};

class RequestRunner : public QObject {
  Q_OBJECT
 public:
  explicit RequestRunner(QObject* owner) : QObject(owner) {}
  ~RequestRunner() override { Stop(); }

  // work(cancel) runs on a new thread and returns the result (std::monostate stands for a
  // request that returns nothing); done(outcome) then runs on the owner's thread, unless
  // Stop() came first.
  template <class Work, class Done>
  void Run(Work work, Done done) {
    using Result = std::invoke_result_t<Work&, const SocketCancel&>;
    using T = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;
    auto outcome = std::make_shared<RequestOutcome<T>>();
    Start(
        [work = std::move(work), outcome](const SocketCancel& cancel) mutable {
          try {
            if constexpr (std::is_void_v<Result>) {
              work(cancel);
              outcome->value.emplace();
            } else {
              outcome->value.emplace(work(cancel));
            }
          } catch (const std::exception& e) {
            outcome->error = e.what();
          }
        },
        [done = std::move(done), outcome]() mutable { done(std::move(*outcome)); });
  }

  // Requests started whose outcome has not been handed back yet.
  std::size_t Running() const { return jobs_.size(); }
  void Stop();

 private:
  struct Job {
    std::uint64_t id = 0;
    std::shared_ptr<SocketCancel> cancel;
    std::thread thread;
  };

  void Start(std::function<void(const SocketCancel&)> work, std::function<void()> report);
  void Finish(std::uint64_t id, const std::function<void()>& report);

  std::list<Job> jobs_;  // the owner's thread only
  std::uint64_t lastId_ = 0;
};

}  // namespace vl::console
