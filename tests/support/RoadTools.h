// Small helpers of the tests that run the real programs: polling for a condition, a free
// port on loopback, whose server listens on it, and running one of the built tools to its end.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/Process.h"
#include "common/platform/Socket.h"
#include "tests/support/InstallRoot.h"
#include "tests/support/PortOwner.h"

namespace vl::test {

// Polls until condition holds or timeout passes; true when it held (checked once more at the end).
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

// A port nobody listens on at the moment, for a server or console of one test alone.
inline std::uint16_t FreePort(const std::string& address = "127.0.0.1") {
  TcpListener l;
  l.Listen(address, 0);
  return l.Port();
}

// Whether the VLHttp of root listens on port: not merely something, perhaps the server of
// a test beside this one that was handed the same free port.
inline bool ServerOfRootListens(const InstallRoot& root, std::uint16_t port) {
  return ListeningProgram(port) == std::filesystem::weakly_canonical(root.ServerDir() / "VLHttp");
}

// Runs one of the built tools to its end; its exit status, or -1.
inline int RunTool(const std::string& tool, const std::vector<std::string>& args) {
  ProcessHandle p = SpawnProcess(BuiltProgramsDir() / tool, args);
  if (!p.Valid() || !p.Wait(std::chrono::seconds(30))) return -1;
  return p.ExitStatus().value_or(-1);
}

}  // namespace vl::test
