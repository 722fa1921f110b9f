// One frame a QMS recorder sent over USB through ParseQMSFrame: signalling parsers and the
// IP-call channels in a folder of their own. Nothing a frame says may read past it.
#include <stdlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "service/IpCalls.h"
#include "service/NetRecorders.h"
#include "service/NetworkDevices.h"
#include "service/Sniffer.h"

namespace {

using namespace vl;
namespace fs = std::filesystem;

struct World {
  static fs::path Folder() {
    std::string tmpl = (fs::temp_directory_path() / "vocalon-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) __builtin_trap();
    for (const char* d : {"VLManager/TempData", "VLService", "VLHttpServer"}) fs::create_directories(fs::path(tmpl) / d);
    return tmpl;
  }
  CaptureContext Context() {
    CaptureContext c;
    c.managerFolder = root / "VLManager";
    c.serviceFolder = root / "VLService";
    c.serverFolder = root / "VLHttpServer";
    c.clock = &clock;
    return c;
  }

  fs::path root = Folder();
  ManualClock clock;
  NetRecorders recorders;
  NetworkDevices net{{}, {}};
  IpCalls calls{Context(), {{"10.0.0.5", "101"}}};
  PacketHandler handler{{.net = &net, .recorders = &recorders, .calls = &calls, .releaseVoice = {},
                         .managerFolder = root / "VLManager", .clock = &clock}};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World* world = new World();
  world->handler.ParseQMSFrame({data, size}, "KORVID_QMS00007");
  world->clock.Advance(std::chrono::milliseconds(20));
  static int frames = 0;
  if (++frames % 1000 == 0) {
    world->calls.CloseSilent();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(world->root / "VLManager" / "TempData", ec)) fs::remove(e.path(), ec);
  }
  return 0;
}
