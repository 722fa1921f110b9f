// Pushes to the consoles' push port (5518): every push is a connection of its own that
// carries one message (fields of the console protocol, the first the 2-byte push letter)
// and, for acknowledged pushes, waits for the console's one-byte answer.
//
// Broadcast (BroadcastPush): to every console of the online-console list. The list is
// copied under its guard and the guard released before any console is contacted; the
// consoles are then served in parallel, so one that is switched off or never answers
// delays the push by at most the connect time-out or the send and acknowledgement waits,
// not once per console. The call returns when every console has been tried, so pushes of
// one sender reach each console in the order they were made. Failures are skipped silently
// (the console stays listed; the next push tries again).
//
// Directed (PushConnection): a query result or live audio to the one console that asked,
// over a connection the handler keeps as long as it needs.
//
//   PushMessage m('b');
//   m.Field(serial, 30).Field(channel, 2);
//   BroadcastPush(form, m, PushAck::Read);
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/Socket.h"
#include "server/OnlineList.h"
#include "server/ServerOptions.h"

namespace vl::server {

class ServerForm;

enum class PushAck { Read, NotRead };

// The bytes of one push: the letter field, then each field packed to its width.
class PushMessage {
 public:
  explicit PushMessage(char letter);
  PushMessage& Field(std::string_view text, std::size_t width);
  PushMessage& Number(std::int64_t value, std::size_t width);
  PushMessage& Raw(std::string_view bytes);  // bytes that are not a field (audio)
  const std::string& Bytes() const { return bytes_; }
  char Letter() const { return bytes_.empty() ? '\0' : bytes_[0]; }

 private:
  std::string bytes_;
};

// One connection to a console's push port, with the push time-outs of the options.
class PushConnection {
 public:
  explicit PushConnection(const ServerOptions& options);
  // Connects to address:pushPort within the connect time-out.
  bool Connect(const std::string& address);
  // Whole writes, each bounded by the send time-out; false once anything failed.
  bool Send(std::string_view bytes);
  bool SendField(std::string_view text, std::size_t width);
  // Reads the one-byte acknowledgement within the acknowledgement wait (any value counts).
  bool ReadAck();
  bool Failed() const { return failed_; }
  void Close() { stream_.Close(); }
  TcpStream& Stream() { return stream_; }

 private:
  const ServerOptions& options_;
  TcpStream stream_;
  bool failed_ = false;
};

// Connect, send the message, read the acknowledgement when asked, close. True when all
// of it worked.
bool SendPush(const std::string& address, const PushMessage& message, PushAck ack,
              const ServerOptions& options);

// Which consoles a broadcast reaches; called on the broadcasting thread with no lock held,
// so it may take SettingsLock (new records: the user's allowed lines).
using PushFilter = std::function<bool(const OnlineEntry&)>;

// Delivers the message to every listed console that passes the filter (all when empty).
// Returns the number of consoles that took it (for logs and tests; senders need not look).
std::size_t BroadcastPush(ServerForm& form, const PushMessage& message, PushAck ack,
                          const PushFilter& filter = {});

// The same over a given list of consoles (the form's list is copied by BroadcastPush).
std::size_t DeliverToConsoles(const std::vector<OnlineEntry>& consoles, const PushMessage& message,
                              PushAck ack, const ServerOptions& options,
                              const PushFilter& filter = {});

}  // namespace vl::server
