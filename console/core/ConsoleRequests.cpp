#include "console/core/ConsoleRequests.h"

#include "common/CommandField.h"
#include "common/ConsoleField.h"
#include "common/LoginRequest.h"
#include "common/platform/Cp1251.h"

namespace vl::console {
namespace {

std::string Command(std::string_view letter) { return PackField(letter, kCommandFieldWidth); }

void AppendGroup(std::string& out, const LineNameGroup& group) {
  out += PackField(std::to_string(group.serials.size()), 10);
  for (const auto& serial : group.serials) out += WireField(serial, 30);
  for (const auto& name : group.names) out += WireField(name, 30);
}

}  // namespace

std::string WireField(std::string_view utf8, std::size_t width) {
  return PackField(Utf8ToCp1251(utf8), width);
}

std::string FromWire(std::string_view cp1251) { return Cp1251ToUtf8(cp1251); }

std::string LoginRequest(std::string_view user, std::string_view password) {
  return EncodeLoginRequest({Utf8ToCp1251(user), Utf8ToCp1251(password)});
}

std::string LogoutRequest() { return Command("j"); }
std::string SearchDevicesRequest() { return Command("3"); }
std::string RestartRequest() { return Command("5"); }
std::string ListenStartRequest(std::string_view lineKey) {
  return Command("l") + WireField(lineKey, 30);
}
std::string ListenStopRequest() { return Command("s"); }

std::string LineNamesRequest(const LineNameGroups& groups) {
  std::string out = Command("o");
  AppendGroup(out, groups.qms);
  AppendGroup(out, groups.qc);
  AppendGroup(out, groups.qb);
  AppendGroup(out, groups.qt);
  return out;
}

}  // namespace vl::console
