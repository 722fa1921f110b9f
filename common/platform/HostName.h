// This machine's name and the addresses of names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vl {

// The machine's host name; empty when it cannot be read.
std::string LocalHostName();

// The first IPv4 address of `name` as dotted text; nullopt when it does not resolve.
std::optional<std::string> ResolveIpv4(std::string_view name);

}  // namespace vl
