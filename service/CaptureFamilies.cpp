#include "service/CaptureFamilies.h"

#include <array>

#include "service/DigitalCaptureThreads.h"
#include "service/QmsCaptureThread.h"
#include "service/Qt4CaptureThread.h"
#include "service/QtCaptureThread.h"

namespace vl {
namespace {

template <class Thread>
std::unique_ptr<CaptureThread> Start(const CaptureContext& context, UsbBus& bus, const std::string& serial) {
  return Thread::Start(context, bus, serial);
}

const std::array<CaptureFamily, 7> kFamilies{{
    {DeviceFamily::Qt, "QT", &Start<TGetQTThread>},
    {DeviceFamily::Qt4, "QT4", &Start<GetQT4Thread>},
    {DeviceFamily::Qb, "QB", &Start<TGetQBThread>},
    {DeviceFamily::Qbx, "QBX", &Start<GetQBXThread>},
    {DeviceFamily::Qc, "QC", &Start<GetQCThread>},
    {DeviceFamily::Qcx, "QCX", &Start<GetQCXThread>},
    {DeviceFamily::Qms, "QMS", &Start<GetQMSThread>},
}};

}  // namespace

std::span<const CaptureFamily> CaptureFamilies() { return kFamilies; }

const CaptureFamily* FindCaptureFamily(DeviceFamily family) {
  for (const auto& f : kFamilies)
    if (f.family == family) return &f;
  return nullptr;
}

}  // namespace vl
