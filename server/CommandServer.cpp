#include "server/CommandServer.h"

#include <algorithm>

#include "server/RequestConnection.h"
#include "server/ServerForm.h"
#include "server/ServerLog.h"

namespace vl::server {
namespace {

using std::chrono::milliseconds;

// Workers beyond this many end after a while without work.
constexpr std::size_t kKeptWorkers = 8;
constexpr std::chrono::seconds kIdleWorkerLife{30};
constexpr std::uint64_t kListenerKey = ~std::uint64_t{0} - 1;
// Descriptors left for what the requests being served open besides their connection.
constexpr std::size_t kReservedDescriptors = 64;
// Connections taken per turn of the loop, so a flood of them never starves the reading.
constexpr int kAcceptsPerTurn = 256;
// Out of descriptors with nothing of ours to give up: connections wait in the kernel's queue.
constexpr milliseconds kAcceptPause{50};

}  // namespace

CommandServer::CommandServer(ServerForm& form, const RequestTable& table)
    : form_(form), table_(table), clock_(SystemClock::Instance()), arriving_(table, form.Options, clock_) {}

CommandServer::~CommandServer() { Stop(); }

std::error_code CommandServer::Start() {
  if (!poller_.Valid()) return std::make_error_code(std::errc::too_many_files_open);
  const std::size_t descriptors = RaiseDescriptorLimit();
  openLimit_ = std::min(form_.Options.maxOpenConnections,
                        std::max<std::size_t>(16, descriptors > kReservedDescriptors * 2
                                                      ? (descriptors - kReservedDescriptors) / 2
                                                      : 0));
  if (auto ec = listener_.Listen(form_.Options.bindAddress, form_.Options.requestPort, 512)) return ec;
  if (auto ec = poller_.Add(listener_.Fd(), kListenerKey)) return ec;
  listening_ = true;
  reader_ = std::thread([this] { ReadLoop(); });
  return {};
}

std::size_t CommandServer::Active() const {
  MutexLock lock(mutex_);
  return arrivingCount_ + queue_.size() + served_.size();
}

void CommandServer::ReadLoop() {
  std::vector<std::uint64_t> ready;
  for (;;) {
    {
      MutexLock lock(mutex_);
      arrivingCount_ = arriving_.Size();
      if (stopping_) break;
    }
    milliseconds timeout = arriving_.UntilNextDeadline().value_or(milliseconds(-1));
    if (!listening_) {
      const milliseconds left = std::max(acceptPausedUntil_ - clock_.Now(), milliseconds::zero());
      timeout = timeout.count() < 0 ? left : std::min(timeout, left);
    }
    bool woken = false;
    poller_.Wait(timeout, ready, woken);
    if (!listening_ && clock_.Now() >= acceptPausedUntil_) listening_ = !poller_.Add(listener_.Fd(), kListenerKey);
    bool accept = false;
    for (std::uint64_t key : ready) {
      if (key == kListenerKey) accept = true;
      else ReadFrom(static_cast<int>(key));
    }
    if (accept) AcceptAll();
    for (int fd : arriving_.Expire()) Drop(fd);
  }
  for (auto& [fd, stream] : streams_) {
    poller_.Remove(fd);
    stream.Shutdown();
  }
  streams_.clear();
}

void CommandServer::AcceptAll() {
  for (int turn = 0; turn < kAcceptsPerTurn; ++turn) {
    TcpStream client;
    std::error_code ec = listener_.AcceptNow(client);
    if (ec == std::errc::operation_would_block) return;
    if (ec == std::errc::too_many_files_open) {
      if (std::optional<int> oldest = arriving_.Oldest()) {
        arriving_.Forget(*oldest);
        Drop(*oldest);
        continue;
      }
    }
    if (ec) {
      Log("server", "cannot accept a connection: " + ec.message());
      poller_.Remove(listener_.Fd());
      listening_ = false;
      acceptPausedUntil_ = clock_.Now() + kAcceptPause;
      return;
    }
    std::size_t open = arriving_.Size();
    {
      MutexLock lock(mutex_);
      open += queue_.size() + served_.size();
    }
    if (open >= openLimit_) {
      std::optional<int> oldest = arriving_.Oldest();
      if (!oldest) {
        client.Shutdown();  // every open connection carries a whole request
        continue;
      }
      arriving_.Forget(*oldest);
      Drop(*oldest);
    }
    const int fd = client.Fd();
    if (poller_.Add(fd, static_cast<std::uint64_t>(fd))) continue;
    arriving_.Add(fd);
    streams_.emplace(fd, std::move(client));
  }
}

void CommandServer::ReadFrom(int fd) {
  auto it = streams_.find(fd);
  if (it == streams_.end()) return;
  char buffer[16 * 1024];
  for (;;) {
    std::size_t got = 0;
    std::error_code ec = it->second.ReadNow(buffer, std::min(arriving_.Wanted(fd), sizeof buffer), got);
    if (ec == std::errc::operation_would_block) return;
    const bool ended = ec == SocketErrc::closed;
    if (ec && !ended) {
      arriving_.Forget(fd);
      Drop(fd);
      return;
    }
    switch (arriving_.Arrived(fd, std::string_view(buffer, got), ended)) {
      case ArrivingRequests::State::Arriving: break;
      case ArrivingRequests::State::Dropped: Drop(fd); return;
      case ArrivingRequests::State::Whole: HandOver(fd); return;
    }
  }
}

void CommandServer::Drop(int fd) {
  auto it = streams_.find(fd);
  if (it == streams_.end()) return;
  poller_.Remove(fd);
  it->second.Shutdown();
  streams_.erase(it);
}

void CommandServer::HandOver(int fd) {
  auto it = streams_.find(fd);
  if (it == streams_.end()) return;
  poller_.Remove(fd);
  WholeRequest request;
  request.stream = std::move(it->second);
  streams_.erase(it);
  request.bytes = arriving_.Take(fd, request.deadline);
  MutexLock lock(mutex_);
  if (stopping_) {
    request.stream.Shutdown();
    return;
  }
  queue_.push_back(std::move(request));
  SpawnIfNeededLocked();
  work_.NotifyOne();
}

void CommandServer::SpawnIfNeededLocked() {
  if (stopping_ || queue_.size() <= idle_ || running_ >= form_.Options.maxConnections) return;
  try {
    std::thread([this] { Worker(); }).detach();
    ++workers_;
    ++idle_;  // counted idle from the start, so the next request does not start another
  } catch (const std::system_error& e) {
    // The workers there are will get to it.
    Log("server", std::string("no thread for a request: ") + e.what());
  }
}

void CommandServer::Worker() {
  MutexLock lock(mutex_);
  for (;;) {
    bool idleTooLong = false;
    while (!stopping_ && (queue_.empty() || running_ >= form_.Options.maxConnections) && !idleTooLong)
      idleTooLong = !work_.WaitFor(mutex_, kIdleWorkerLife);
    if (stopping_) break;
    if (queue_.empty() || running_ >= form_.Options.maxConnections) {
      if (workers_ > kKeptWorkers) break;
      continue;
    }
    WholeRequest request = std::move(queue_.front());
    queue_.pop_front();
    --idle_;
    ++running_;
    served_.insert(&request.stream);
    lock.Unlock();
    Serve(request);
    lock.Lock();
    served_.erase(&request.stream);
    request.stream.Close();  // under the lock: Stop() never shuts down a reused descriptor
    --running_;
    ++idle_;
    changed_.NotifyAll();
  }
  --idle_;
  --workers_;
  changed_.NotifyAll();
}

void CommandServer::Serve(WholeRequest& request) {
  RequestConnection::Waiting waiting{
      [this] {
        MutexLock lock(mutex_);
        --running_;
        SpawnIfNeededLocked();
        work_.NotifyOne();
      },
      [this] {
        MutexLock lock(mutex_);
        ++running_;
      }};
  RequestConnection connection(request.stream, std::move(request.bytes), clock_, request.deadline,
                               form_.Options.writeTimeout, std::move(waiting));
  ServeConnection(form_, table_, request.stream, connection);
}

void CommandServer::Stop() {
  {
    MutexLock lock(mutex_);
    if (stopping_ && !reader_.joinable() && workers_ == 0) return;
    stopping_ = true;
    for (TcpStream* stream : served_) stream->Shutdown();
    for (WholeRequest& r : queue_) r.stream.Shutdown();
    queue_.clear();
    work_.NotifyAll();
  }
  poller_.Wake();
  if (reader_.joinable()) reader_.join();
  MutexLock lock(mutex_);
  while (workers_ != 0) changed_.Wait(mutex_);
  listener_.Close();
}

}  // namespace vl::server
