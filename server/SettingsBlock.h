// What VLHttp does with a general-settings page (common/SettingsBlock.h reads it): the formats
// and settings it puts into `data`.
#pragma once

#include "common/SettingsBlock.h"
#include "common/SettingsFile.h"

namespace vl::server {

// The held format with the six numbers put into its header (each cut to its width); the
// header's own extra-byte count and the codec bytes stay as held.
WaveFormat WithCodecFormatFields(const WaveFormat& held, const CodecFormatFields& numbers);

// Stores the settings of the page (StorageFolder to OtherFileFormat) into the file's members;
// users and the other members stay.
void ApplySettingsBlock(UsersAndSettingsFile& file, const SettingsBlock& block);

}  // namespace vl::server
