// One captured frame through the capture's walk: a registered QMS recorder (its RTP becomes
// recordings), a network QCX (its datagrams go to its object), every signalling parser and the
// IP-call channels, all in a folder of their own. Nothing a frame says may read past it.
#include <stdlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "common/MakerAddress.h"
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
    fs::create_directories(fs::path(tmpl) / "VLManager" / "TempData");
    fs::create_directories(fs::path(tmpl) / "VLService");
    fs::create_directories(fs::path(tmpl) / "VLHttpServer");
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
  NetworkDevices net{{.sniffer = {}, .stopQms = {}, .enabledQms = {},
                      .netObject = [this](const std::string& serial, const std::string&, int) { recorders.Create(serial); }},
                     {}};
  IpCalls calls{Context(), {{"10.0.0.5", "101"}}};
  PacketHandler handler{{.net = &net, .recorders = &recorders, .calls = &calls, .releaseVoice = [](std::string_view) {},
                         .managerFolder = root / "VLManager", .clock = &clock}};

  World() {
    recorders.SetContext(Context());
    const std::uint8_t qcx[4] = {10, 0, 0, 60};
    net.RegisterNetDevice("KORVID_QC1X0001", std::span<const std::uint8_t, 4>(qcx, 4), 0);
    auto id = MakerHardwareAddress(kQmsFamilyByte, 7);
    net.RegisterQmsEndpoint("KORVID_QMS00007", id);
    const std::uint8_t qms[4] = {10, 0, 0, 50};
    net.Announced(0, 7, std::span<const std::uint8_t, 4>(qms, 4), 0);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World* world = new World();
  world->handler.HandlePacket({data, size});
  // Time passes, so channels close and their recordings are finished now and then.
  world->clock.Advance(std::chrono::milliseconds(20));
  static int frames = 0;
  if (++frames % 1000 == 0) {
    world->calls.CloseSilent();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(world->root / "VLManager" / "TempData", ec)) fs::remove(e.path(), ec);
  }
  return 0;
}
