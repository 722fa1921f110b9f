#include "service/CaptureFamilies.h"

#include <array>

#include "service/QtCaptureThread.h"

namespace vl {
namespace {

std::unique_ptr<CaptureThread> StartQt(const CaptureContext& context, UsbBus& bus, const std::string& serial) {
  return TGetQTThread::Start(context, bus, serial);
}

const std::array<CaptureFamily, 7> kFamilies{{
    {DeviceFamily::Qt, "QT", &StartQt},
    {DeviceFamily::Qt4, "QT4", nullptr},
    {DeviceFamily::Qb, "QB", nullptr},
    {DeviceFamily::Qbx, "QBX", nullptr},
    {DeviceFamily::Qc, "QC", nullptr},
    {DeviceFamily::Qcx, "QCX", nullptr},
    {DeviceFamily::Qms, "QMS", nullptr},
}};

}  // namespace

std::span<const CaptureFamily> CaptureFamilies() { return kFamilies; }

const CaptureFamily* FindCaptureFamily(DeviceFamily family) {
  for (const auto& f : kFamilies)
    if (f.family == family) return &f;
  return nullptr;
}

}  // namespace vl
