// MPEG Layer-3: encoding by libmp3lame and decoding by its hip decoder, for recordings stored
// as MP3 inside WAV (format tag 0x55) and for the stand-alone MP3 files of the converter below.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/audio/AudioCodec.h"

namespace vl::audio {

// The MPEGLAYER3WAVEFORMAT of a constant bit rate: 12 codec bytes (id, flags, block size,
// frames per block, codec delay) as the Windows MP3 codec fills them.
WaveFormat Mp3WaveFormat(uint16_t channels, uint32_t rate, uint32_t kbitPerSecond);

std::unique_ptr<Encoder> MakeMp3WaveEncoder(const WaveFormat& format);
std::unique_ptr<Decoder> MakeMp3Decoder(const WaveFormat& format);

// The ID3v2.3 tag that heads every MP3 file of the converter: TCON, TRCK "1", TALB, TYER,
// TIT2, TPE1, all empty but the track number.
inline constexpr size_t kId3TagSize = 138;
std::array<uint8_t, kId3TagSize> Id3Tag();

// Bit rate of the converter's MP3 files: 16 kbit/s, 2000 bytes per second.
inline constexpr uint32_t kMp3FileKbitPerSecond = 16;

// A WAV file of any format we decode (a recording in progress or a stored recording with its
// tail) as an MP3 file: the tag, then every frame the encoder gave, the last short block and
// the encoder's remainder included. Channels and rate stay as they are; decoded, the file
// holds the recording behind the codec's delay (1105 samples: 576 of the encoder, 529 of
// the decoder), padded to a whole frame. nullopt when the file is no WAV we decode.
std::optional<std::vector<uint8_t>> WaveToMp3(std::span<const uint8_t> wavFile);

// Converts the file at `wav` into `outputFolder`/<its name without the last 4 characters>.mp3
// and returns that path; nullopt when the input cannot be read or decoded or the output
// cannot be written (no partial file is left then).
std::optional<std::filesystem::path> ConvertToMp3(const std::filesystem::path& wav,
                                                  const std::filesystem::path& outputFolder);

}  // namespace vl::audio
