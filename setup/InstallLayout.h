// The files of an installation and the payload chunk that carries each, from the one list
// packaging/layout (also read by scripts/install-root and the packer). A chunk that carries
// nothing (a driver or web file this system does without) keeps its number, so the numbering
// holds.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/FormatResult.h"

namespace vl::setup {

inline constexpr int kPayloadChunks = 35;

// Setup: carried for Setup itself (its wizard), never installed.
enum class Component { All, Server, Console, Setup };

enum class SourceKind { None, Program, DeviceFile, RecordsDb, LanguageDb };

struct LayoutEntry {
  std::optional<int> chunk;  // none: placed by scripts/install-root only
  Component component = Component::All;
  std::filesystem::path file;  // below the install root; empty for an empty chunk
  SourceKind source = SourceKind::None;
  std::string sourceName;  // the program, or the device file kind (QT, QB, QC, QMS)
};

// Every line of the list; each chunk 1..kPayloadChunks exactly once.
FormatResult<std::vector<LayoutEntry>> ParseLayout(std::string_view text);

// The list built into this program.
const std::vector<LayoutEntry>& InstallLayout();

// The entry of a chunk number (1..kPayloadChunks).
const LayoutEntry& ChunkEntry(int chunk);

}  // namespace vl::setup
