#include "console/core/PushListener.h"

#include <cstring>

#include "console/core/ConsoleLog.h"
#include "console/core/PushParser.h"

namespace vl::console {
namespace {

// An event push that stalls this long is given up; the streams ("e", "f") wait without limit.
constexpr std::chrono::milliseconds kEventReadTimeout{30000};

// The bytes the parser read past the letter, then the socket.
class StreamRest final : public FieldConnection {
 public:
  StreamRest(TcpStream& stream, std::string head) : stream_(stream), head_(std::move(head)) {}
  void ReadExact(char* out, std::size_t n) override {
    std::size_t fromHead = std::min(n, head_.size() - used_);
    std::memcpy(out, head_.data() + used_, fromHead);
    used_ += fromHead;
    if (fromHead < n) {
      if (auto ec = stream_.ReadExact(out + fromHead, n - fromHead))
        throw ConnectionError("push stream ended: " + ec.message());
    }
  }
  void WriteAll(const char* bytes, std::size_t n) override {
    if (auto ec = stream_.SendAll(std::string_view(bytes, n)))
      throw ConnectionError("push answer failed: " + ec.message());
  }

 private:
  TcpStream& stream_;
  std::string head_;
  std::size_t used_ = 0;
};

}  // namespace

PushListener::PushListener(PushHandler& handler) : handler_(handler) {}

PushListener::~PushListener() { Stop(); }

std::error_code PushListener::Start(std::uint16_t port, std::string allowedPeer) {
  if (auto ec = listener_.Listen("", port)) return ec;
  allowedPeer_ = std::move(allowedPeer);
  stopping_ = false;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return {};
}

void PushListener::Stop() {
  stopping_ = true;
  if (listener_.IsOpen()) listener_.Interrupt();
  if (acceptThread_.joinable()) acceptThread_.join();
  {
    MutexLock lock(mutex_);
    for (auto& c : connections_) c.stream->Shutdown();
  }
  Reap(true);
  listener_.Close();
}

void PushListener::AcceptLoop() {
  while (!stopping_) {
    TcpStream client;
    std::error_code ec = listener_.Accept(client, std::chrono::milliseconds(1000));
    Reap(false);
    if (ec == std::errc::operation_canceled) return;
    if (ec) continue;
    if (client.PeerAddress() != allowedPeer_) {
      Log("push", "refused a push from " + client.PeerAddress() + ": the server is " + allowedPeer_);
      continue;
    }
    std::uint64_t order = ++accepted_;
    MutexLock lock(mutex_);
    auto& c = connections_.emplace_back();
    c.stream = std::make_shared<TcpStream>(std::move(client));
    c.thread = std::thread([this, &c, order] {
      Serve(*c.stream, order);
      {
        // Stop() shuts streams down under the lock: closed outside it, the descriptor's number
        // could already belong to a new socket when Stop reaches it.
        MutexLock closing(mutex_);
        c.stream->Close();
      }
      c.done = true;
    });
  }
}

void PushListener::Reap(bool all) {
  std::list<Connection> finished;
  {
    MutexLock lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      auto next = std::next(it);
      if (all || it->done) finished.splice(finished.end(), connections_, it);
      it = next;
    }
  }
  for (auto& c : finished)
    if (c.thread.joinable()) c.thread.join();
}

void PushListener::Serve(TcpStream& stream, std::uint64_t order) {
  stream.SetReadTimeout(kEventReadTimeout);
  stream.SetWriteTimeout(kEventReadTimeout);
  PushParser parser;
  std::vector<PushEvent> events;
  char buffer[4096];
  while (parser.Current() == PushParser::State::NeedMore) {
    std::size_t received = 0;
    if (auto ec = stream.ReadSome(buffer, sizeof buffer, received)) {
      // Entries of a device list read before the break still count.
      for (auto& e : events) handler_.OnPush(e, order);
      if (ec != SocketErrc::closed || parser.Letter() != 0)
        Log("push", "push from " + stream.PeerAddress() + " broke off: " + ec.message());
      return;
    }
    parser.Feed(std::string_view(buffer, received), events);
    // Device entries go on as they complete; the rest once the message is whole.
    if (parser.Current() == PushParser::State::NeedMore) {
      for (auto& e : events) handler_.OnPush(e, order);
      events.clear();
    }
  }
  if (parser.Current() == PushParser::State::Failed) {
    for (auto& e : events) handler_.OnPush(e, order);
    Log("push", "dropped a push from " + stream.PeerAddress() + ": " + parser.Error());
    return;
  }
  char letter = parser.Letter();
  if (letter == 'e' || letter == 'f') {
    stream.SetReadTimeout(std::chrono::milliseconds(0));
    StreamRest rest(stream, parser.TakeRemainder());
    if (letter == 'e') handler_.OnLiveAudio(rest);
    else handler_.OnQueryResult(rest);
    return;
  }
  for (auto& e : events) handler_.OnPush(e, order);
  if (PushNeedsAck(letter)) (void)stream.SendAll(std::string_view("1", 1));
}

}  // namespace vl::console
