#include "service/IpExtensions.h"

namespace vl {

std::vector<pai> ParseIpExtensions(std::string_view bytes) {
  std::vector<pai> pairs;
  pai current;
  bool inKey = true;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\r') {
      pairs.push_back(std::move(current));
      current = {};
      inKey = true;
      ++i;  // the LF of CR LF
    } else if (inKey) {
      if (c == ' ')
        inKey = false;
      else
        current.PhoneAddress += c;
    } else {
      current.PhoneExtension += c;
    }
  }
  // A last line that no CR ended; an empty tail after the last CR LF adds nothing.
  if (!current.PhoneAddress.empty() || !current.PhoneExtension.empty() || !inKey)
    pairs.push_back(std::move(current));
  return pairs;
}

}  // namespace vl
