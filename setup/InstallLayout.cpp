#include "setup/InstallLayout.h"

#include <cstdlib>
#include <sstream>

#include "setup/InstallLayoutText.h"

namespace vl::setup {
namespace {

std::optional<Component> ComponentOf(std::string_view word) {
  if (word == "all" || word == "-") return Component::All;
  if (word == "server") return Component::Server;
  if (word == "console") return Component::Console;
  if (word == "setup") return Component::Setup;
  return std::nullopt;
}

bool SafeRelative(const std::filesystem::path& p) {
  if (p.empty() || p.is_absolute()) return false;
  for (const auto& part : p)
    if (part == ".." || part == ".") return false;
  return true;
}

}  // namespace

FormatResult<std::vector<LayoutEntry>> ParseLayout(std::string_view text) {
  std::vector<LayoutEntry> entries;
  std::vector<bool> seen(kPayloadChunks + 1, false);
  std::istringstream lines{std::string(text)};
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string chunk, component, file, from, name;
    words >> chunk >> component >> file >> from;
    auto bad = [&](const std::string& why) {
      return FormatError{"layout line " + std::to_string(number) + ": " + why};
    };
    if (from.empty()) return bad("four columns expected");
    LayoutEntry e;
    if (chunk != "-") {
      char* end = nullptr;
      long n = std::strtol(chunk.c_str(), &end, 10);
      if (*end != '\0' || n < 1 || n > kPayloadChunks) return bad("chunk number out of range");
      if (seen[static_cast<std::size_t>(n)]) return bad("chunk " + chunk + " twice");
      seen[static_cast<std::size_t>(n)] = true;
      e.chunk = static_cast<int>(n);
    }
    auto c = ComponentOf(component);
    if (!c) return bad("unknown component " + component);
    e.component = *c;
    if (from == "-") {
      if (file != "-") return bad("a file without a source");
    } else {
      if (e.component == Component::Setup) {
        if (file != "-") return bad("a chunk for Setup itself is installed nowhere: its file is -");
      } else {
        e.file = file;
        if (!SafeRelative(e.file)) return bad("not a plain path below the root: " + file);
      }
      if (from == "program" || from == "device") {
        words >> name;
        if (name.empty()) return bad(from + " without a name");
        e.source = from == "program" ? SourceKind::Program : SourceKind::DeviceFile;
        if (e.source == SourceKind::DeviceFile && name != "QT" && name != "QB" && name != "QC" && name != "QMS")
          return bad("unknown device file " + name);
        e.sourceName = name;
      } else if (from == "records-db") {
        e.source = SourceKind::RecordsDb;
      } else if (from == "language-db") {
        e.source = SourceKind::LanguageDb;
      } else {
        return bad("unknown source " + from);
      }
    }
    if (!e.chunk && e.source == SourceKind::None) return bad("neither a chunk nor a file");
    entries.push_back(std::move(e));
  }
  for (int n = 1; n <= kPayloadChunks; ++n)
    if (!seen[static_cast<std::size_t>(n)]) return FormatError{"layout: chunk " + std::to_string(n) + " missing"};
  return entries;
}

const std::vector<LayoutEntry>& InstallLayout() {
  static const std::vector<LayoutEntry> layout = [] {
    auto parsed = ParseLayout(kInstallLayoutText);
    if (!parsed) std::abort();  // the build's own list; its test parses it
    return std::move(parsed).value();
  }();
  return layout;
}

const LayoutEntry& ChunkEntry(int chunk) {
  for (const LayoutEntry& e : InstallLayout())
    if (e.chunk == chunk) return e;
  std::abort();  // every number is in the list (ParseLayout checks)
}

}  // namespace vl::setup
