// Device configuration through the recording service: write "y", read "x" and search "3".
// VLHttp has no device access; each order becomes a command file in the VLService folder
// (written whole, by rename) and the outcome is read back from the manager folder:
//
//   family   y (write)                              x (read)
//   T B C    49-byte ProgramCommand, fresh config   T: 01 + config bytes 6..31; B C: zeros at once
//   M        00..07 + 246-byte block, fresh config  "QMS-" 00 01 + config bytes 6..44
//   7        46 bytes of the block + 7 zeros,       as M, from a fresh config file
//            fresh `writedone`
//
// "Fresh" means the file appeared or changed after the command file was written: an older
// configuration file or flag never counts, and nothing is deleted (VLService's start reads the
// configuration files; other consoles may wait on the flags). The server looks every 50 ms up
// to ServerOptions::configWait. No fresh answer: y answers 00 00, x 45 zero bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "server/RequestDispatch.h"

namespace vl::server {

inline constexpr std::size_t kConfigReadReplySize = 45;
using ConfigReadReply = std::array<std::uint8_t, kConfigReadReplySize>;

// The read reply of a family ('T', 'M' or '7') from its configuration file's bytes; all zero
// for any other family.
ConfigReadReply BuildConfigReadReply(char family, std::span<const std::uint8_t> config);

void RegisterDeviceConfigRequests(RequestTable& table);  // x y 3

void ServeWriteDeviceConfig(Request& request);
void ServeReadDeviceConfig(Request& request);
void ServeSearchDevices(Request& request);

}  // namespace vl::server
