// What the capture's fuzz targets walk frames into: a manual clock, the network devices, the
// recorder objects, the IP-call channels and the walk, over a folder of their own; recordings
// are finished and cleared now and then, so a long run stays small.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "service/IpCalls.h"
#include "service/NetRecorders.h"
#include "service/NetworkDevices.h"
#include "service/Q7yAccess.h"
#include "service/Sniffer.h"

namespace vl::fuzz {

namespace fs = std::filesystem;

struct CaptureWorld {
  CaptureWorld() { infos.Add("KORVID_Q7YK0258"); }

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
  // After each frame: time passes, and every 1000 frames silent channels close.
  void Tick() {
    clock.Advance(std::chrono::milliseconds(20));
    if (++frames % 1000 != 0) return;
    calls.CloseSilent();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root / "VLManager" / "TempData", ec)) fs::remove(e.path(), ec);
  }

  fs::path root = Folder();
  ManualClock clock;
  NetRecorders recorders;
  NetworkDevices net{{.sniffer = {}, .stopQms = {}, .enabledQms = {},
                      .netObject = [this](const std::string& serial, const std::string&, int) { recorders.Create(serial); }},
                     {}};
  IpCalls calls{Context(), {{"10.0.0.5", "101"}}};
  // A known Q7Y, and a search always open: announcements register, answers are stored.
  QmsInfoList infos;
  Q7yAccess q7y{{.infos = &infos, .net = &net, .managerFolder = root / "VLManager", .searchActive = [] { return true; },
                 .clock = &clock}};
  PacketHandler handler{{.net = &net, .recorders = &recorders, .calls = &calls, .q7y = &q7y, .releaseVoice = [](std::span<const std::uint8_t, 4>) {},
                         .managerFolder = root / "VLManager", .clock = &clock}};
  long frames = 0;
};

}  // namespace vl::fuzz
