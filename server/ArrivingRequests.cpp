#include "server/ArrivingRequests.h"

#include <algorithm>

#include "common/ConsoleField.h"

namespace vl::server {

void ArrivingRequests::Add(int id) {
  Forget(id);
  Connection& c = arriving_[id];
  c.accepted = clock_.Now();
  c.order = next_++;
  order_.emplace(c.order, id);
  SetDeadline(id, c, c.accepted + options_.firstFieldTimeout);
}

std::size_t ArrivingRequests::Needed(const Connection& c) const {
  if (!c.entry) return kCommandWidth;
  std::size_t size = c.entry->size ? c.entry->size(std::string_view(c.bytes).substr(kCommandWidth)) : 0;
  return std::min(kCommandWidth + size, kMaxGathered);
}

std::size_t ArrivingRequests::Wanted(int id) const {
  auto it = arriving_.find(id);
  if (it == arriving_.end()) return 0;
  const std::size_t needed = Needed(it->second);
  return std::max<std::size_t>(needed > it->second.bytes.size() ? needed - it->second.bytes.size() : 0, 1);
}

ArrivingRequests::State ArrivingRequests::Arrived(int id, std::string_view bytes, bool ended) {
  auto it = arriving_.find(id);
  if (it == arriving_.end()) return State::Dropped;
  Connection& c = it->second;
  c.bytes.append(bytes.data(), std::min(bytes.size(), kMaxGathered - std::min(kMaxGathered, c.bytes.size())));
  if (!c.entry && c.bytes.size() >= kCommandWidth) {
    const std::string command = UnpackField(std::string_view(c.bytes).substr(0, kCommandWidth));
    c.entry = command.empty() ? nullptr : table_.Find(command[0]);
    if (!c.entry) {
      Forget(id);
      return State::Dropped;
    }
    SetDeadline(id, c, c.accepted + options_.readTimeout);
  }
  if (c.entry && (ended || c.bytes.size() >= Needed(c))) return State::Whole;
  if (ended) {
    Forget(id);
    return State::Dropped;
  }
  return State::Arriving;
}

std::string ArrivingRequests::Take(int id, std::chrono::milliseconds& deadline) {
  auto it = arriving_.find(id);
  if (it == arriving_.end()) return {};
  std::string bytes = std::move(it->second.bytes);
  deadline = it->second.accepted + options_.readTimeout;
  Forget(id);
  return bytes;
}

void ArrivingRequests::Forget(int id) {
  auto it = arriving_.find(id);
  if (it == arriving_.end()) return;
  deadlines_.erase({it->second.deadline, id});
  order_.erase(it->second.order);
  arriving_.erase(it);
}

void ArrivingRequests::SetDeadline(int id, Connection& c, std::chrono::milliseconds deadline) {
  deadlines_.erase({c.deadline, id});
  c.deadline = deadline;
  deadlines_.emplace(deadline, id);
}

std::vector<int> ArrivingRequests::Expire() {
  std::vector<int> expired;
  const std::chrono::milliseconds now = clock_.Now();
  while (!deadlines_.empty() && deadlines_.begin()->first <= now) {
    const int id = deadlines_.begin()->second;
    Forget(id);
    expired.push_back(id);
  }
  return expired;
}

std::optional<std::chrono::milliseconds> ArrivingRequests::UntilNextDeadline() const {
  if (deadlines_.empty()) return std::nullopt;
  return std::max(deadlines_.begin()->first - clock_.Now(), std::chrono::milliseconds::zero());
}

std::optional<int> ArrivingRequests::Oldest() const {
  if (order_.empty()) return std::nullopt;
  return order_.begin()->second;
}

}  // namespace vl::server
