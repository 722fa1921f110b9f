#include "console/core/LoginRules.h"

#include <cstdio>

#include "common/platform/HostName.h"

namespace vl::console {

std::pair<int, int> SerialToAddressBytes(std::string_view serial) {
  std::string_view digits;
  if (serial.size() >= 11 && (serial[10] == 'X' || serial[10] == 'K')) {
    digits = serial.size() >= 15 ? serial.substr(11, 4) : std::string_view{};
  } else if (serial.size() >= 15) {
    digits = serial.substr(10, 5);
  }
  int n = 0;
  bool number = !digits.empty();
  for (char c : digits) {
    if (c < '0' || c > '9') number = false;
    else n = n * 10 + (c - '0');
  }
  if (!number) n = 0;
  return {n / 256, n % 256};
}

std::optional<std::string> DerivedMac(std::string_view mac, std::string_view serial) {
  int dots = 0;
  for (std::size_t p = 0; p < mac.size(); ++p) {
    if (mac[p] != '.' || ++dots < 4) continue;
    auto [high, low] = SerialToAddressBytes(serial);
    char tail[16];
    std::snprintf(tail, sizeof tail, "%02X.%02X", high, low);
    return std::string(mac.substr(0, p + 1)) + tail;
  }
  return std::nullopt;
}

ConsoleRights RightsOf(const std::vector<UserRecord>& users, std::string_view typedUser) {
  ConsoleRights rights;
  std::string typed = Trimmed(typedUser);
  for (std::size_t i = 1; i < users.size(); ++i) {
    if (users[i].name != typed) continue;
    rights.canListenOnline = users[i].onlineListening;
    rights.canChangeSettings = users[i].changeSettings;
    rights.canDeleteRecords = users[i].deleteRecords;
  }
  if (!users.empty() && users[0].name == typed) rights.isAdmin = true;
  return rights;
}

std::string DirectionText(bool incoming, std::string_view number, std::string_view outgoingText,
                          std::string_view incomingText) {
  if (!incoming) return std::string(outgoingText) + " " + std::string(number);
  if (number.empty()) return std::string(incomingText) + " ...";
  return std::string(incomingText) + " " + std::string(number);
}

bool IsLocalServer(std::string_view host) {
  if (host == "localhost" || host == "127.0.0.1") return true;
  const std::string name = LocalHostName();
  if (name.empty()) return false;
  if (host == name) return true;
  const std::optional<std::string> address = ResolveIpv4(name);
  return address && host == *address;
}

std::string Trimmed(std::string_view text) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace vl::console
