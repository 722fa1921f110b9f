// One captured frame through the capture's walk: a registered QMS recorder (its RTP becomes
// recordings), a network QCX (its datagrams go to its object), every signalling parser and the
// IP-call channels, all in a folder of their own. Nothing a frame says may read past it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/MakerAddress.h"
#include "tests/fuzz/CaptureWorld.h"

namespace {

vl::fuzz::CaptureWorld* Make() {
  using namespace vl;
  auto* world = new fuzz::CaptureWorld();
  world->recorders.SetContext(world->Context());
  const std::uint8_t qcx[4] = {10, 0, 0, 60}, qms[4] = {10, 0, 0, 50};
  world->net.RegisterNetDevice("KORVID_QC1X0001", std::span<const std::uint8_t, 4>(qcx, 4), 0);
  world->net.RegisterQmsEndpoint("KORVID_QMS00007", MakerHardwareAddress(kQmsFamilyByte, 7));
  world->net.Announced(0, 7, std::span<const std::uint8_t, 4>(qms, 4), 0);
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static vl::fuzz::CaptureWorld* world = Make();
  world->handler.HandlePacket({data, size});
  world->Tick();
  return 0;
}
