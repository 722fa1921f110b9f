#include "setup/pack/PackSetup.h"

#include <cstdlib>
#include <functional>
#include <optional>

#include "common/CallsSchema.h"
#include "common/DeviceFile.h"
#include "common/ShippedDeviceFiles.h"
#include "common/platform/WholeFile.h"
#include "server/LanguageDb.h"
#include "setup/Payload.h"

namespace fs = std::filesystem;

namespace vl::setup {
namespace {

constexpr std::size_t kLargestFile = std::size_t{1} << 31;

std::optional<DeviceFileKind> DeviceKind(const std::string& name) {
  if (name == "QT") return DeviceFileKind::Qt;
  if (name == "QB") return DeviceFileKind::Qb;
  if (name == "QC") return DeviceFileKind::Qc;
  if (name == "QMS") return DeviceFileKind::Qms;
  return std::nullopt;
}

// A database made in a folder of its own, read back, and removed.
bool MadeDatabase(const std::function<std::string(const std::string&)>& make, std::string& bytes,
                  std::string& error) {
  std::string folder = (fs::temp_directory_path() / "vl-pack-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    error = "cannot make a temporary folder";
    return false;
  }
  const fs::path file = fs::path(folder) / "made.db";
  error = make(file.string());
  std::error_code ec;
  if (error.empty()) {
    if (auto read = ReadWholeFile(file, kLargestFile, ec)) bytes = std::move(*read);
    else error = file.string() + ": " + ec.message();
  }
  fs::remove_all(folder, ec);
  return error.empty();
}

}  // namespace

bool MakeChunk(const LayoutEntry& entry, const fs::path& programs, std::string& bytes, std::string& error) {
  bytes.clear();
  std::error_code ec;
  switch (entry.source) {
    case SourceKind::None:
      return true;
    case SourceKind::Program: {
      const fs::path program = programs / entry.sourceName;
      if (!fs::exists(program, ec)) return true;  // not built (yet): an empty chunk
      auto read = ReadWholeFile(program, kLargestFile, ec);
      if (!read) {
        error = program.string() + ": " + ec.message();
        return false;
      }
      bytes = std::move(*read);
      return true;
    }
    case SourceKind::DeviceFile: {
      auto kind = DeviceKind(entry.sourceName);
      if (!kind) {
        error = "unknown device file " + entry.sourceName;
        return false;
      }
      auto file = ShippedDeviceFile(*kind);
      bytes.assign(file.begin(), file.end());
      return true;
    }
    case SourceKind::RecordsDb:
      return MadeDatabase(
          [](const std::string& path) {
            std::string why;
            return CreateRecordsDatabase(path, &why) ? std::string() : "the call database: " + why;
          },
          bytes, error);
    case SourceKind::LanguageDb:
      return MadeDatabase([](const std::string& path) { return server::CreateLanguageDb(path); }, bytes, error);
  }
  return false;
}

bool PackSetup(const fs::path& setupProgram, const fs::path& programs, const fs::path& installer,
               std::string& error) {
  std::error_code ec;
  fs::copy_file(setupProgram, installer, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    error = installer.string() + ": " + ec.message();
    return false;
  }
  std::vector<std::string> chunks;
  for (int n = kPayloadChunks; n >= 1; --n) {
    chunks.emplace_back();
    if (!MakeChunk(ChunkEntry(n), programs, chunks.back(), error)) return false;
  }
  std::vector<std::string_view> views(chunks.begin(), chunks.end());
  if (auto failed = AppendPayload(installer, views)) {
    error = installer.string() + ": " + failed.message();
    return false;
  }
  fs::permissions(installer, fs::perms(0755), ec);
  return true;
}

}  // namespace vl::setup
