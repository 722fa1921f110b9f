#include "common/platform/UnixListeners.h"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace vl {
namespace {

constexpr std::uint32_t kAcceptingConnections = 0x10000;  // __SO_ACCEPTCON
constexpr std::uint32_t kStreamType = 1;                   // SOCK_STREAM

// Splits off the next blank-separated field; empty when none is left.
std::string_view NextField(std::string_view& line) {
  std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(start);
  std::size_t end = line.find(' ');
  std::string_view field = line.substr(0, end);
  line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  return field;
}

bool ParseHex(std::string_view text, std::uint32_t& value) {
  if (text.empty()) return false;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return ec == std::errc() && ptr == text.data() + text.size();
}

}  // namespace

std::vector<std::string> ParseUnixListeners(std::string_view table) {
  std::vector<std::string> paths;
  while (!table.empty()) {
    std::size_t eol = table.find('\n');
    std::string_view line = table.substr(0, eol);
    table.remove_prefix(eol == std::string_view::npos ? table.size() : eol + 1);

    // Num: RefCount Protocol Flags Type St Inode Path
    std::string_view num = NextField(line);
    if (num.empty() || num.back() != ':') continue;
    NextField(line);  // RefCount
    NextField(line);  // Protocol
    std::uint32_t flags = 0, type = 0;
    if (!ParseHex(NextField(line), flags) || !ParseHex(NextField(line), type)) continue;
    NextField(line);  // St
    if (NextField(line).empty()) continue;  // Inode
    // The path is the rest after one blank; it may itself hold blanks.
    if (line.size() < 2 || line[0] != ' ' || line[1] != '/') continue;
    if (type != kStreamType || (flags & kAcceptingConnections) == 0) continue;
    paths.emplace_back(line.substr(1));
  }
  return paths;
}

std::optional<std::vector<std::string>> ReadUnixListeners() {
  std::ifstream in("/proc/net/unix", std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ParseUnixListeners(text.str());
}

}  // namespace vl
