// Work of the mover on one finished recording in TempData: conversion into the storage
// format, cutting a transferred call into its parts, and the line kind of a device.
// Functions over files and bytes. A conversion writes a file of its own outside the store's
// names, so it needs no lock: the intake adds the tail and renames it into place.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/WaveFormat.h"

namespace vl::manager {

struct ConversionRequest {
  std::filesystem::path recording;  // the finished recording in TempData
  std::filesystem::path output;     // the file to write; it must not exist
  WaveFormat target;         // a storage format that converts (ChooseStorageFormat)
};

struct ConversionOptions {
  int openAttempts = 200;  // opening the recording and creating the stored file
  std::chrono::milliseconds retryDelay{10};
};

// Step markers (the last step reached; a failure line carries it): "0" started, "7"
// recording opened, "8" its data chunk found, "9" converter opened and the file's header
// written, "10" all audio read and converted, "11" encoder emptied, "12" sizes written and
// files closed.
struct ConversionOutcome {
  bool ok = false;
  std::string_view step = "0";  // a literal
  std::string logText;  // on failure: " Ошибка " + step, to follow the date and time
  std::string detail;   // on failure: what went wrong, for the developer
};

// Converts the recording's data chunk (its size clamped to the bytes in the file) into a new
// WAV file at output, writing exactly what the encoder produced; no tail. The recording is
// left as it is. On failure nothing is left at output; an existing file there is never
// overwritten (that is a failure).
ConversionOutcome ConvertRecording(const ConversionRequest& request,
                                   const ConversionOptions& options = {});

// A cut time of a transferred call and the extension whose part ends there.
struct CutPoint {
  std::chrono::local_seconds time;
  std::string extension;
};

// Pieces of a cut recording, in time order; the three lists run in parallel.
struct SplitOutcome {
  bool cut = false;                     // false: nothing written, the recording stays whole
  std::vector<std::string> names;       // TempData file names of the pieces (mark '1')
  std::vector<uint32_t> sizes;          // file size of each piece, 44-byte header included
  std::vector<std::string> extensions;  // each piece's extension; when not cut, those still
                                        // bound to the whole recording
};

// One piece of a cut recording.
struct SplitPiece {
  std::string name;  // its TempData name (mark '1', its own start)
  std::chrono::local_seconds start;
  uint64_t begin = 0;  // the bytes of the recording's audio it holds
  uint64_t end = 0;
  uint32_t size = 0;  // its file size, 44-byte header included
  std::string extension;
};

struct SplitPlan {
  std::chrono::local_seconds start;  // the recording's
  WaveFormat format;
  uint64_t dataOffset = 0;
  uint64_t rate = 0;  // audio bytes per second
  std::vector<SplitPiece> pieces;  // in time order
};

// Where SplitRecording would cut (below), nothing written. keepEmpty: parts that hold no audio
// stay in the plan (the parts of a call kept in one file). nullopt when the recording's name or
// header does not read.
std::optional<SplitPlan> PlanSplit(const std::filesystem::path& tempData, std::string_view recordingName,
                                   std::span<const CutPoint> points, bool keepEmpty = false);

// Writes the plan's pieces (each under a '.' name first) and then deletes the recording. False
// when that cannot be done: no piece is left then, and the recording stays.
bool WriteSplit(const std::filesystem::path& tempData, std::string_view recordingName, const SplitPlan& plan);

// Cuts `recordingName` in `tempData` at the given points, taken in time order whatever the
// order given. Piece k runs from the previous point (the recording's start for the first) to
// point k; the last piece runs to the end of the audio, its point only marking it. Points are
// clamped to the recording; a piece left empty is dropped with its extension. With fewer than
// two pieces left nothing is cut. Each piece gets the 44-byte header in the recording's
// format; when all are written the recording is deleted.
SplitOutcome SplitRecording(const std::filesystem::path& tempData, std::string_view recordingName,
                            std::span<const CutPoint> points);

// Reads "dd.mm.yyyy hh mm ss" (positions 2..20 of a recording's name).
bool ParseRecordingStart(std::string_view recordingName, std::chrono::local_seconds& start);

// True when the device's lines are extensions: the SyncMark of the record holding `serial` in
// its family's device file is '+'. False when no record holds it.
bool DeviceFlagFromDeviceFile(std::span<const uint8_t> deviceFile, std::string_view serial);

// GetDeviceFlag on the device file in `managerFolder`; a file that does not open is tried
// again `attempts` times, `retryDelay` apart, and then counts as holding no record.
bool GetDeviceFlag(const std::filesystem::path& managerFolder, std::string_view serial,
                   int attempts = 500, std::chrono::milliseconds retryDelay = std::chrono::milliseconds(10));

}  // namespace vl::manager
