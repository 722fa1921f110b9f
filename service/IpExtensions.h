// "ipext.txt" of the VLManager folder: per line a telephone's IPv4 address, one blank and the
// extension the MGCP parser reports for that address.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vl {

struct pai {
  std::string PhoneAddress;
  std::string PhoneExtension;
  bool operator==(const pai&) const = default;
};

// Bytes as read (ANSI). CR ends a line and the byte after it is skipped (the LF of CR LF); the
// first blank ends the key; nothing is trimmed; a last line without CR counts too.
std::vector<pai> ParseIpExtensions(std::string_view bytes);

}  // namespace vl
