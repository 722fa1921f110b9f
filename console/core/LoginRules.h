// Small rules the login and the pushes share: the two address bytes a serial gives a
// device's MAC, the rights of the user who logged in, the direction text of a call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/core/LoginReply.h"

namespace vl::console {

// n = the 4 characters from position 12 when the 11th is 'X' or 'K', else the 5 from
// position 11 (1-based); 0 when they are no number. Returns (n div 256, n mod 256).
std::pair<int, int> SerialToAddressBytes(std::string_view serial);

// The MAC text up to and with its fourth '.', then the two address bytes as upper-case
// hexadecimal of at least two digits joined by '.'; nullopt with fewer than four dots.
std::optional<std::string> DerivedMac(std::string_view mac, std::string_view serial);

struct ConsoleRights {
  bool isAdmin = false;
  bool canChangeSettings = false;
  bool canListenOnline = false;
  bool canDeleteRecords = false;

  bool MayChangeSettings() const { return isAdmin || canChangeSettings; }
  bool MayListen() const { return isAdmin || canListenOnline; }
};

// The administrator is the first user; the others' flags count for the user whose name
// equals the typed one (trimmed) exactly. The administrator's own flags are never read.
ConsoleRights RightsOf(const std::vector<UserRecord>& users, std::string_view typedUser);

// "Исх.: 123" for an outgoing call, "Вх.: 123" or "Вх.: ..." for an incoming one, with the
// two texts taken from the current language (entries 21 and 22).
std::string DirectionText(bool incoming, std::string_view number, std::string_view outgoingText,
                          std::string_view incomingText);

// "localhost", "127.0.0.1", this machine's host name or its first IPv4 address.
bool IsLocalServer(std::string_view host);

// Blanks and control characters off both ends.
std::string Trimmed(std::string_view text);

}  // namespace vl::console
