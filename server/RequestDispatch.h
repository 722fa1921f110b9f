// The frame around every console request: one request per connection to the request port.
// It reads the 2-byte command field, checks the peer's access level for that letter,
// runs the letter's handler and closes the connection. A refused or unknown request gets
// no answer, only the close.
//
// Registering a handler (see RequestHandlers.cpp, which builds the table):
//
//   void ServeKeepRecord(Request& request) {
//     std::string date = ReadField(request.connection, 20);   // read every field first,
//     ...                                                       // then take locks, copy,
//     WriteField(request.connection, "1", 1);                   // and write without them
//   }
//   table.Register('r', AccessLevel::LoggedIn, ServeKeepRecord, FixedSize(20 + 30 + 1));
//
// The size is what the console sends at once after the command field: the command server
// gathers that many bytes before a worker runs the handler (see CommandServer.h), so a
// handler reads its fields from memory. A handler that reads further (a conversation)
// waits for the console itself, within the request's deadline.
//
// The access check has run before the handler; request.loginName is the name recorded for
// the peer (empty for 'a' and 'w', which any peer may send). Reads and writes on
// request.connection throw ConnectionError past the request's deadline, the write time-out
// or when the console goes away; the frame catches that and anything else a handler
// throws, logs it and closes the connection. Handlers never close the request connection
// themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/FieldConnection.h"
#include "common/platform/Socket.h"

namespace vl::server {

class ServerForm;

enum class AccessLevel {
  AnyPeer,          // login, probe
  LoggedIn,         // the peer address is in the online-console list
  Administrator,    // ... and its recorded user is the first of Users
  ChangeSettings,   // ... or that user has the right
  OnlineListening,
  DeleteRecords,
};

struct Request {
  ServerForm& form;
  FieldConnection& connection;  // fields, with the request time-outs
  TcpStream& stream;            // the same connection for raw bytes (downloads)
  std::string peerAddress;      // dotted IPv4 text
  std::string loginName;        // as recorded in the online-console list
};

using RequestHandler = std::function<void(Request&)>;

// How many bytes after the command field make a request whole, judged from those that have
// arrived so far (a count among them may decide it); never fewer than were judged before.
using RequestSize = std::function<std::size_t(std::string_view arrived)>;
RequestSize FixedSize(std::size_t bytes);
// A count field of countWidth bytes followed by that many items of itemWidth bytes; a
// count that is no number, or more than maxCount, counts as none and as maxCount.
RequestSize CountedSize(std::size_t countWidth, std::size_t itemWidth, std::int64_t maxCount);

class RequestTable {
 public:
  struct Entry {
    AccessLevel level = AccessLevel::LoggedIn;
    RequestHandler handler;
    RequestSize size;
  };
  // A later registration of the same letter replaces the earlier one.
  void Register(char letter, AccessLevel level, RequestHandler handler, RequestSize size = FixedSize(0));
  // Null for a letter without handler.
  const Entry* Find(char letter) const;

 private:
  std::array<Entry, 256> entries_;
};

// Whether the peer may use a request of this level; sets loginName for listed peers.
// Takes OnlineListEvent, then SettingsLock, one after the other, never together.
bool CheckAccess(ServerForm& form, AccessLevel level, const std::string& peerAddress,
                 std::string& loginName);

// Runs the request of a connection whose command field and fields have arrived (the frame
// above) and shuts the connection down; the caller closes it. Never throws.
void ServeConnection(ServerForm& form, const RequestTable& table, TcpStream& stream, FieldConnection& connection);

}  // namespace vl::server
