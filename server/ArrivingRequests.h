// Requests as they arrive, before a worker takes them: the bytes of each connection so far,
// its deadline and its place in line. The command server's reading thread keeps them; a
// connection costs a few bytes here and no thread until its request is whole.
//
//   accepted --(command field within firstFieldTimeout)--> command known
//            --(the letter's request size within readTimeout of the accept)--> whole
//
// A connection is dropped (closed without an answer) when it misses its deadline, sends an
// unknown command, or ends its side before its command; one that ends its side after a
// known command is whole with what it sent (a delete request may carry fewer keys than it
// announced, and the handler deals with the rest). At most kMaxGathered bytes are gathered
// for one request; a handler reads the rest of a longer one itself.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/platform/Clock.h"
#include "server/RequestDispatch.h"
#include "server/ServerOptions.h"

namespace vl::server {

class ArrivingRequests {
 public:
  static constexpr std::size_t kMaxGathered = 64 * 1024;
  static constexpr std::size_t kCommandWidth = 2;

  enum class State {
    Arriving,  // wait for more bytes
    Whole,     // Take() it for a worker
    Dropped,   // close it; already forgotten
  };

  ArrivingRequests(const RequestTable& table, const ServerOptions& options, Clock& clock)
      : table_(table), options_(options), clock_(clock) {}

  // A new connection, known by id from now until Take, Forget or its drop.
  void Add(int id);
  // How many bytes id may take now: the rest of its request (at least 1, so the end of its
  // side is seen).
  std::size_t Wanted(int id) const;
  // Bytes that arrived for id, and whether the peer has ended its side.
  State Arrived(int id, std::string_view bytes, bool ended);
  // A whole request's bytes (command field first) and its deadline on the clock; forgets it.
  std::string Take(int id, std::chrono::milliseconds& deadline);
  void Forget(int id);

  // The connections past their deadline, forgotten.
  std::vector<int> Expire();
  // Time until the next deadline; nullopt when nothing arrives.
  std::optional<std::chrono::milliseconds> UntilNextDeadline() const;
  // The connection accepted first among those still arriving.
  std::optional<int> Oldest() const;
  std::size_t Size() const { return arriving_.size(); }

 private:
  struct Connection {
    std::string bytes;
    std::chrono::milliseconds accepted{0};
    std::chrono::milliseconds deadline{0};
    std::uint64_t order = 0;
    const RequestTable::Entry* entry = nullptr;  // once the command field is known
  };
  // Bytes that make the request of c whole, command field included, as far as known now.
  std::size_t Needed(const Connection& c) const;
  void SetDeadline(int id, Connection& c, std::chrono::milliseconds deadline);

  const RequestTable& table_;
  const ServerOptions& options_;
  Clock& clock_;
  std::unordered_map<int, Connection> arriving_;
  std::set<std::pair<std::chrono::milliseconds, int>> deadlines_;
  std::map<std::uint64_t, int> order_;  // oldest first
  std::uint64_t next_ = 0;
};

}  // namespace vl::server
