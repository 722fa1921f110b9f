#include "server/PushSender.h"

#include <atomic>
#include <exception>
#include <thread>

#include "common/ConsoleField.h"
#include "server/ServerForm.h"
#include "server/ServerLog.h"

namespace vl::server {
namespace {

// Consoles contacted at once by one broadcast; more wait for a free slot.
constexpr std::size_t kParallelDeliveries = 64;

}  // namespace

PushMessage::PushMessage(char letter) { bytes_ = PackField(std::string(1, letter), 2); }

PushMessage& PushMessage::Field(std::string_view text, std::size_t width) {
  bytes_ += PackField(text, width);
  return *this;
}

PushMessage& PushMessage::Number(std::int64_t value, std::size_t width) {
  return Field(std::to_string(value), width);
}

PushMessage& PushMessage::Raw(std::string_view bytes) {
  bytes_.append(bytes);
  return *this;
}

PushConnection::PushConnection(const ServerOptions& options) : options_(options) {
  stream_.SetWriteTimeout(options_.pushSendTimeout);
  stream_.SetReadTimeout(options_.pushAckTimeout);
}

bool PushConnection::Connect(const std::string& address) {
  failed_ = static_cast<bool>(stream_.Connect(address, options_.pushPort, options_.pushConnectTimeout));
  return !failed_;
}

bool PushConnection::Send(std::string_view bytes) {
  if (failed_ || !stream_.IsOpen()) return false;
  if (stream_.SendAll(bytes)) failed_ = true;
  return !failed_;
}

bool PushConnection::SendField(std::string_view text, std::size_t width) {
  return Send(PackField(text, width));
}

bool PushConnection::ReadAck() {
  if (failed_ || !stream_.IsOpen()) return false;
  char ack = 0;
  if (stream_.ReadExact(&ack, 1)) failed_ = true;
  return !failed_;
}

bool SendPush(const std::string& address, const PushMessage& message, PushAck ack,
              const ServerOptions& options) {
  PushConnection connection(options);
  bool ok = connection.Connect(address) && connection.Send(message.Bytes()) &&
            (ack == PushAck::NotRead || connection.ReadAck());
  connection.Close();
  return ok;
}

std::size_t DeliverToConsoles(const std::vector<OnlineEntry>& consoles, const PushMessage& message,
                              PushAck ack, const ServerOptions& options, const PushFilter& filter) {
  std::vector<const OnlineEntry*> targets;
  for (const auto& console : consoles) {
    try {
      if (!filter || filter(console)) targets.push_back(&console);
    } catch (const std::exception& e) {
      Log("push", std::string("filter failed: ") + e.what());
    }
  }
  std::atomic<std::size_t> delivered{0};
  auto deliver = [&](const OnlineEntry* console) {
    try {
      if (SendPush(console->Address, message, ack, options)) ++delivered;
    } catch (const std::exception& e) {
      Log("push", console->Address + ": " + e.what());
    } catch (...) {
      Log("push", console->Address + ": unknown failure");
    }
  };
  if (targets.size() == 1) {
    deliver(targets.front());
    return delivered;
  }
  for (std::size_t first = 0; first < targets.size(); first += kParallelDeliveries) {
    std::vector<std::jthread> batch;
    std::size_t end = std::min(targets.size(), first + kParallelDeliveries);
    for (std::size_t i = first; i < end; ++i) {
      try {
        batch.emplace_back(deliver, targets[i]);
      } catch (const std::system_error&) {
        deliver(targets[i]);  // no thread to be had: serve this one here
      }
    }
  }
  return delivered;
}

std::size_t BroadcastPush(ServerForm& form, const PushMessage& message, PushAck ack,
                          const PushFilter& filter) {
  auto consoles = form.OnlineConsoles.Snapshot();
  if (!consoles) {
    Log("push", std::string("online list busy; push '") + message.Letter() + "' dropped");
    return 0;
  }
  return DeliverToConsoles(*consoles, message, ack, form.Options, filter);
}

}  // namespace vl::server
