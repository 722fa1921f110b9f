#include "manager/RecordingConversion.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>

#include "common/Names.h"
#include "common/RecordingName.h"
#include "common/audio/FormatConverter.h"
#include "common/WavHeader.h"
#include "common/platform/Clock.h"
#include "common/platform/ExchangeFile.h"

namespace vl::manager {

namespace {

namespace fs = std::filesystem;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

constexpr size_t kSourceBlock = 32000;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

File OpenWithRetries(const fs::path& path, const char* mode, int attempts,
                     std::chrono::milliseconds delay) {
  for (int i = 0; i < std::max(attempts, 1); ++i) {
    if (i > 0) SystemClock::Instance().SleepFor(delay);
    if (std::FILE* f = std::fopen(path.c_str(), mode)) return File(f);
  }
  return nullptr;
}

// The layout of a file's RIFF header, read from its first bytes.
FormatResult<WaveLayout> ReadLayout(std::FILE* f) {
  std::vector<uint8_t> head(kWaveHeadBytes);
  if (std::fseek(f, 0, SEEK_END) != 0) return FormatError{"size unknown"};
  const long size = std::ftell(f);
  if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) return FormatError{"size unknown"};
  head.resize(std::fread(head.data(), 1, head.size(), f));
  return ParseWaveLayout(head, static_cast<uint64_t>(size));
}

bool WriteAll(std::FILE* f, std::span<const uint8_t> bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

bool DeleteWithRetries(const fs::path& path, int attempts, std::chrono::milliseconds delay) {
  for (int i = 0; i < std::max(attempts, 1); ++i) {
    if (i > 0) SystemClock::Instance().SleepFor(delay);
    std::error_code ec;
    fs::remove(path, ec);
    if (!fs::exists(path, ec)) return true;
  }
  return false;
}

std::string FormatStart(std::chrono::local_seconds t) {
  const auto day = std::chrono::floor<std::chrono::days>(t);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss hms{t - day};
  char text[64];
  std::snprintf(text, sizeof text, "%02u.%02u.%04d %02ld %02ld %02ld",
                static_cast<unsigned>(ymd.day()), static_cast<unsigned>(ymd.month()),
                static_cast<int>(ymd.year()), static_cast<long>(hms.hours().count()),
                static_cast<long>(hms.minutes().count()), static_cast<long>(hms.seconds().count()));
  return text;
}

}  // namespace

ConversionOutcome ConvertRecording(const ConversionRequest& request,
                                   const ConversionOptions& options) {
  ConversionOutcome outcome;
  bool createdTarget = false;
  auto fail = [&](std::string detail) {
    if (createdTarget) {
      std::error_code ec;
      fs::remove(request.output, ec);
    }
    outcome.ok = false;
    outcome.logText = std::string(" Ошибка ").append(outcome.step);
    outcome.detail = std::move(detail);
    return outcome;
  };

  {
    File source = OpenWithRetries(request.recording, "rb", options.openAttempts, options.retryDelay);
    if (!source) return fail("recording does not open");
    outcome.step = "7";
    const FormatResult<WaveLayout> layout = ReadLayout(source.get());
    if (!layout) return fail("recording has no readable RIFF/WAVE header: " + layout.error());
    if (std::fseek(source.get(), static_cast<long>(layout->dataOffset), SEEK_SET) != 0)
      return fail("recording has no readable RIFF/WAVE header");
    outcome.step = "8";
    auto converter = audio::FormatConverter::Open(layout->format, request.target);
    if (!converter)
      return fail(std::string("no conversion from ")
                      .append(Describe(layout->format))
                      .append(" to ")
                      .append(Describe(request.target)));

    std::error_code ec;
    if (fs::exists(request.output, ec)) return fail("output file exists already");
    // Exclusive creation: nothing is ever overwritten.
    File target = OpenWithRetries(request.output, "wbx", options.openAttempts, options.retryDelay);
    if (!target) return fail("output file cannot be created");
    createdTarget = true;
    std::vector<uint8_t> header = BuildWaveHeader(request.target, 0);
    if (!WriteAll(target.get(), header)) return fail("output header not written");
    outcome.step = "9";

    uint64_t produced = 0;
    uint64_t left = layout->dataSize;
    std::vector<uint8_t> input(kSourceBlock);
    std::vector<uint8_t> output;
    while (left > 0) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kSourceBlock));
      if (std::fread(input.data(), 1, want, source.get()) != want)
        return fail("recording ended before its data size");
      left -= want;
      output.clear();
      converter->Convert(std::span(input).first(want), output);
      if (!WriteAll(target.get(), output)) return fail("output not written");
      produced += output.size();
    }
    outcome.step = "10";
    output.clear();
    converter->Finish(output);
    if (!WriteAll(target.get(), output)) return fail("output not written");
    produced += output.size();
    outcome.step = "11";

    if (produced > UINT32_MAX - header.size()) return fail("output too large");
    header = BuildWaveHeader(request.target, static_cast<uint32_t>(produced));
    if (std::fseek(target.get(), 0, SEEK_SET) != 0 || !WriteAll(target.get(), header) ||
        std::fclose(target.release()) != 0)
      return fail("output sizes not written");
    outcome.step = "12";
  }

  outcome.ok = true;
  return outcome;
}

bool ParseRecordingStart(std::string_view name, std::chrono::local_seconds& start) {
  const std::optional<RecordingNameFields> fields = ReadRecordingNameFields(name);
  if (!fields) return false;
  int day, month, year, hour, minute, second;
  char tail;
  const std::string text(fields->startKey);
  if (std::sscanf(text.c_str(), "%2d.%2d.%4d %2d %2d %2d%c", &day, &month, &year, &hour, &minute,
                  &second, &tail) != 6)
    return false;
  const std::chrono::year_month_day ymd{std::chrono::year(year), std::chrono::month(month),
                                        std::chrono::day(day)};
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 59 || hour < 0 || minute < 0 || second < 0)
    return false;
  start = std::chrono::local_days(ymd) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
          std::chrono::seconds(second);
  return true;
}

std::optional<SplitPlan> PlanSplit(const fs::path& tempData, std::string_view recordingName,
                                   std::span<const CutPoint> points, bool keepEmpty) {
  std::vector<CutPoint> sorted(points.begin(), points.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const CutPoint& a, const CutPoint& b) { return a.time < b.time; });
  SplitPlan plan;
  if (!ParseRecordingStart(recordingName, plan.start)) return std::nullopt;
  File in(std::fopen((tempData / std::string(recordingName)).c_str(), "rb"));
  if (!in) return std::nullopt;
  const FormatResult<WaveLayout> layout = ReadLayout(in.get());
  if (!layout || layout->format.avgBytesPerSec == 0) return std::nullopt;
  plan.format = layout->format;
  plan.dataOffset = layout->dataOffset;
  plan.rate = layout->format.avgBytesPerSec;
  const uint64_t align = std::max<uint64_t>(layout->format.blockAlign, 1);

  // Byte offset of each point within the audio, clamped; pieces run between them.
  uint64_t begin = 0;
  std::chrono::local_seconds pieceStart = plan.start;
  for (size_t k = 0; k < sorted.size(); ++k) {
    uint64_t end = layout->dataSize;
    std::chrono::local_seconds endTime = sorted[k].time;
    if (k + 1 < sorted.size()) {
      const auto seconds = std::max<int64_t>(0, (sorted[k].time - plan.start).count());
      end = std::min<uint64_t>(static_cast<uint64_t>(seconds) * plan.rate / align * align, layout->dataSize);
      end = std::max(end, begin);
      endTime = plan.start + std::chrono::seconds(end / plan.rate);
    }
    if (end > begin || keepEmpty) {
      SplitPiece piece;
      piece.start = pieceStart;
      piece.begin = begin;
      piece.end = end;
      piece.extension = sorted[k].extension;
      // Mark '1', then the piece's own start in place of the recording's.
      std::string rest(recordingName.substr(pieceStart == plan.start ? 1 : 20));
      if (pieceStart != plan.start) rest.insert(0, FormatStart(pieceStart));
      rest.insert(rest.begin(), '1');
      piece.name = std::move(rest);
      piece.size = static_cast<uint32_t>(end - begin + 44);
      plan.pieces.push_back(std::move(piece));
    }
    begin = end;
    pieceStart = endTime;
  }
  return plan;
}

bool WriteSplit(const fs::path& tempData, std::string_view recordingName, const SplitPlan& plan) {
  const fs::path source = tempData / std::string(recordingName);
  File in(std::fopen(source.c_str(), "rb"));
  if (!in) return false;
  std::vector<fs::path> written;
  auto undo = [&] {
    std::error_code ec;
    for (const fs::path& p : written) fs::remove(p, ec);
    return false;
  };
  std::vector<uint8_t> buffer(65536);
  for (const SplitPiece& piece : plan.pieces) {
    const fs::path target = tempData / piece.name;
    const uint64_t length = piece.end - piece.begin;
    std::error_code ec;
    ReplacingFile out = ReplacingFile::Create(target, {.mode = 0666, .exactMode = false}, ec);
    if (!out.IsOpen()) return undo();
    bool ok = !out.Content().Write(BuildShortWaveHeader(plan.format, static_cast<uint32_t>(length))) &&
              std::fseek(in.get(), static_cast<long>(plan.dataOffset + piece.begin), SEEK_SET) == 0;
    for (uint64_t left = length; ok && left > 0;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
      ok = std::fread(buffer.data(), 1, n, in.get()) == n && !out.Content().Write(std::span(buffer).first(n));
      left -= n;
    }
    if (!ok || out.Commit()) return undo();
    written.push_back(target);
  }
  in.reset();
  if (!DeleteWithRetries(source, 200, std::chrono::milliseconds(10))) return undo();
  return true;
}

SplitOutcome SplitRecording(const fs::path& tempData, std::string_view recordingName,
                            std::span<const CutPoint> points) {
  SplitOutcome outcome;
  std::vector<CutPoint> sorted(points.begin(), points.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const CutPoint& a, const CutPoint& b) { return a.time < b.time; });
  for (const CutPoint& p : sorted) outcome.extensions.push_back(p.extension);
  std::optional<SplitPlan> plan = PlanSplit(tempData, recordingName, points);
  if (!plan) return outcome;
  if (plan->pieces.size() < 2) {
    if (!plan->pieces.empty()) outcome.extensions = {plan->pieces[0].extension};
    return outcome;
  }
  if (!WriteSplit(tempData, recordingName, *plan)) return outcome;
  outcome.cut = true;
  outcome.extensions.clear();
  for (const SplitPiece& piece : plan->pieces) {
    outcome.names.push_back(piece.name);
    outcome.sizes.push_back(piece.size);
    outcome.extensions.push_back(piece.extension);
  }
  return outcome;
}

namespace {

struct DeviceFileLayout {
  std::string_view file;
  size_t recordSize;
  size_t records;
  size_t syncMarkOffset;
};

constexpr size_t kSerialOffset = 5;
constexpr size_t kSerialWidth = 15;

// Each family reads its own device file.
DeviceFileLayout LayoutFor(std::string_view serial) {
  const char family = serial.size() > 8 ? serial[8] : '\0';
  switch (family) {
    case 'B': return {names::kDeviceFileQb, 2001, 5, 82};
    case 'C': return {names::kDeviceFileQc, 501, 25, 98};
    case 'M':
    case '7': return {names::kDeviceFileQms, 1026, 5, 98};
    default: return {names::kDeviceFileQt, 501, 25, 98};
  }
}

}  // namespace

bool DeviceFlagFromDeviceFile(std::span<const uint8_t> file, std::string_view serial) {
  const DeviceFileLayout layout = LayoutFor(serial);
  serial = Trim(serial);
  if (serial.empty()) return false;
  for (size_t r = 0; r < layout.records; ++r) {
    const size_t at = r * layout.recordSize;
    if (at + layout.syncMarkOffset + 1 > file.size()) break;
    const std::string_view field(reinterpret_cast<const char*>(file.data()) + at + kSerialOffset,
                                 kSerialWidth);
    if (Trim(field) == serial) return file[at + layout.syncMarkOffset] == '+';
  }
  return false;
}

bool GetDeviceFlag(const fs::path& managerFolder, std::string_view serial, int attempts,
                   std::chrono::milliseconds retryDelay) {
  const DeviceFileLayout layout = LayoutFor(serial);
  File f = OpenWithRetries(managerFolder / std::string(layout.file), "rb", attempts, retryDelay);
  if (!f) return false;
  std::vector<uint8_t> bytes(layout.recordSize * layout.records);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f.get()));
  return DeviceFlagFromDeviceFile(bytes, serial);
}

}  // namespace vl::manager
