// Makes the installer: the Setup program with every file of the install layout appended as
// its payload chunk. Programs come from the build's folder of programs; one the build did not
// make gives an empty chunk (Setup then installs nothing for it), so the installer carries
// whatever the build holds. Device files, the empty call database and the language table
// are made here.
#pragma once

#include <filesystem>
#include <string>

#include "setup/InstallLayout.h"

namespace vl::setup {

// The bytes of one layout entry; false with a reason when a file cannot be made.
bool MakeChunk(const LayoutEntry& entry, const std::filesystem::path& programs, std::string& bytes,
               std::string& error);

// Copies setupProgram to installer and appends the chunks kPayloadChunks..1.
bool PackSetup(const std::filesystem::path& setupProgram, const std::filesystem::path& programs,
               const std::filesystem::path& installer, std::string& error);

}  // namespace vl::setup
