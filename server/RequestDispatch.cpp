#include "server/RequestDispatch.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "common/ConsoleField.h"
#include "common/platform/Mutex.h"
#include "server/ServerForm.h"
#include "server/ServerLog.h"

namespace vl::server {

RequestSize FixedSize(std::size_t bytes) {
  return [bytes](std::string_view) { return bytes; };
}

RequestSize CountedSize(std::size_t countWidth, std::size_t itemWidth, std::int64_t maxCount) {
  return [=](std::string_view arrived) {
    if (arrived.size() < countWidth) return countWidth;
    std::optional<std::int64_t> count = ParseFieldNumber(UnpackField(arrived.substr(0, countWidth)));
    if (!count || *count <= 0) return countWidth;
    return countWidth + static_cast<std::size_t>(std::min(*count, maxCount)) * itemWidth;
  };
}

void RequestTable::Register(char letter, AccessLevel level, RequestHandler handler, RequestSize size) {
  entries_[static_cast<unsigned char>(letter)] = {level, std::move(handler), std::move(size)};
}

const RequestTable::Entry* RequestTable::Find(char letter) const {
  const Entry& e = entries_[static_cast<unsigned char>(letter)];
  return e.handler ? &e : nullptr;
}

bool CheckAccess(ServerForm& form, AccessLevel level, const std::string& peerAddress,
                 std::string& loginName) {
  if (level == AccessLevel::AnyPeer) {
    loginName = form.OnlineConsoles.Lookup(peerAddress).value_or("");
    return true;
  }
  auto recorded = form.OnlineConsoles.Lookup(peerAddress);
  if (!recorded) return false;
  loginName = *recorded;
  if (level == AccessLevel::LoggedIn) return true;

  MutexLock lock(form.SettingsLock);
  const auto& users = form.Settings.Users;
  for (std::size_t i = 0; i < users.size(); ++i) {
    if (users[i].UserName != loginName) continue;
    if (i == 0) return true;  // the administrator may do everything
    switch (level) {
      case AccessLevel::ChangeSettings: return users[i].ChangeSettings;
      case AccessLevel::OnlineListening: return users[i].OnlineListening;
      case AccessLevel::DeleteRecords: return users[i].DeleteRecords;
      default: return false;
    }
  }
  return false;  // a name no longer among the users has no rights
}

void ServeConnection(ServerForm& form, const RequestTable& table, TcpStream& stream, FieldConnection& connection) {
  const std::string peer = stream.PeerAddress();
  char letter = 0;
  try {
    std::string command = ReadField(connection, 2);
    if (command.empty()) return;
    letter = command[0];
    const RequestTable::Entry* entry = table.Find(letter);
    if (!entry) return;
    std::string loginName;
    if (!CheckAccess(form, entry->level, peer, loginName)) return;
    Request request{form, connection, stream, peer, std::move(loginName)};
    entry->handler(request);
  } catch (const ConnectionError& e) {
    // A console that went away or stalled: normal enough not to clutter the log.
    (void)e;
  } catch (const std::exception& e) {
    Log("request", peer + " '" + std::string(1, letter) + "': " + e.what());
  } catch (...) {
    Log("request", peer + " '" + std::string(1, letter) + "': unknown failure");
  }
  stream.Shutdown();
}

}  // namespace vl::server
