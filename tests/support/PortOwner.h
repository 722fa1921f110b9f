// Which program listens on a TCP port of this machine. FreePort hands out a port that was
// free a moment ago; a test running beside this one may be handed the same one, and then
// its server, not ours, answers our probes while ours fails to listen. A test that waits
// for its own server asks whose the listener is.
#pragma once

#include <cstdint>
#include <filesystem>

namespace vl::test {

// The executable of the process that listens on port (IPv4, any local address), or an
// empty path when none does or it cannot be told.
std::filesystem::path ListeningProgram(std::uint16_t port);

}  // namespace vl::test
