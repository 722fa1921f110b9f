// One frame a QMS recorder sent over USB through ParseQMSFrame: signalling parsers and the
// IP-call channels in a folder of their own. Nothing a frame says may read past it.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/CaptureWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static vl::fuzz::CaptureWorld* world = new vl::fuzz::CaptureWorld();
  world->handler.ParseQMSFrame({data, size}, "KORVID_QMS00007");
  world->Tick();
  return 0;
}
