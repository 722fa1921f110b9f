#include "service/EnabledQms.h"

#include "common/DeviceFile.h"
#include "common/DeviceFileAccess.h"
#include "service/NetworkDevices.h"

namespace vl {

bool UpdateQMSOnline(const std::filesystem::path& managerFolder, const std::string& serial, bool offline) {
  const auto kind = DeviceFileKindOf(serial);
  if (!kind) return false;
  // Every record of the file: a device may stand in any of them.
  const auto record = FindDeviceRecord(managerFolder, *kind, serial);
  if (!record) return false;
  const char mark = offline ? kMarkOff : kMarkOn;
  return WriteDeviceField(managerFolder / LayoutOf(*kind).name, *kind, *record, kOnlineMarkOffset,
                          std::string_view(&mark, 1));
}

EnabledQMS::EnabledQMS(NetworkDevices& net, std::filesystem::path managerFolder, Clock& clock)
    : TThread(&clock), net_(net), ManagerFolder(std::move(managerFolder)), clock_(clock),
      next_(clock.Now() + kPassInterval) {}

void EnabledQMS::Execute() {
  for (;;) {
    // Deadlines, not sleeps: a pass late by a slow write does not move the later ones, and
    // time that passes before the sleep begins is not slept again.
    if (!clock_.SleepUntil(next_, StopToken())) return;
    if (Terminated()) return;
    next_ += kPassInterval;
    // The files are written outside the devices' lock; the entries keep their state meanwhile.
    const auto now = static_cast<std::int32_t>(clock_.Now().count());
    for (const auto& mark : net_.OnlinePass(now))
      if (UpdateQMSOnline(ManagerFolder, mark.serial, !mark.online)) net_.MarkWritten(mark.serial, mark.online);
    ++passes_;
  }
}

}  // namespace vl
