// Which Unix stream sockets have a listener, from the kernel's table (/proc/net/unix). A socket
// file outlives the process that bound it, so its existence alone says nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// The paths of listening stream sockets in a /proc/net/unix text (abstract names skipped).
// Lines that do not have the table's shape are ignored.
std::vector<std::string> ParseUnixListeners(std::string_view table);

// The listening socket paths of this network namespace; nullopt when the table cannot be read.
std::optional<std::vector<std::string>> ReadUnixListeners();

}  // namespace vl
