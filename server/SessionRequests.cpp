// Logout (j), probe (w) and restart (5).
#include <cstdio>

#include "common/ConsoleField.h"
#include "common/Names.h"
#include "common/platform/ExchangeFile.h"
#include "server/RequestHandlers.h"
#include "server/ServerForm.h"
#include "server/ServerLog.h"

namespace vl::server {
namespace {

// The two answers a probing client expects, in this order.
constexpr std::string_view kProbeAnswer1 = "517551817";
constexpr std::string_view kProbeAnswer2 = "518551718";

void ServeLogout(Request& request) {
  if (!request.form.OnlineConsoles.Unregister(request.peerAddress))
    Log("logout", request.peerAddress + ": online list busy");
}

constexpr std::size_t kProbeText1Width = 30;
constexpr std::size_t kProbeText2Width = 20;

void ServeProbe(Request& request) {
  ReadField(request.connection, kProbeText1Width);
  WriteField(request.connection, kProbeAnswer1, 10);
  ReadField(request.connection, kProbeText2Width);
  WriteField(request.connection, kProbeAnswer2, 10);
}

// `restart` first: the launcher reacts to `restart11111` at once, and the next start keeps
// the consoles only when `restart` is already there.
void ServeRestart(Request& request) {
  ServerForm& form = request.form;
  if (auto ec = WriteExchangeFile(form.ManagerPath(names::kRestartFlag), std::string_view()))
    Log("restart", "cannot write the restart flag: " + ec.message());
  if (auto ec = WriteExchangeFile(form.ServerPath(names::kRestartRequest), std::string_view("\x01", 1)))
    Log("restart", "cannot write the restart request: " + ec.message());
}

}  // namespace

void RegisterSessionRequests(RequestTable& table) {
  table.Register('j', AccessLevel::LoggedIn, ServeLogout, FixedSize(0));
  // The second text follows the first answer: the handler waits for it.
  table.Register('w', AccessLevel::AnyPeer, ServeProbe, FixedSize(kProbeText1Width));
  table.Register('5', AccessLevel::LoggedIn, ServeRestart, FixedSize(0));
}

}  // namespace vl::server
