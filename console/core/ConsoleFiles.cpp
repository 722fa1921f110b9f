#include "console/core/ConsoleFiles.h"

#include <cstdlib>
#include <filesystem>

#include "common/Names.h"
#include "common/platform/Cp1251.h"
#include "common/platform/ExchangeFile.h"
#include "common/platform/WholeFile.h"

namespace vl::console {
namespace {

constexpr std::size_t kTypedTextLimit = 255;
constexpr std::size_t kConlanLimit = 8 * 256;

std::string FilePath(std::string_view name) {
  std::string folder = ConsoleDataFolder();
  if (folder.empty()) return {};
  return folder + "/" + std::string(name);
}

std::optional<std::string> ReadCapped(const std::string& path, std::size_t cap) {
  if (path.empty()) return std::nullopt;
  std::error_code ec;
  return ReadFileStart(path, cap, ec);
}

}  // namespace

std::string ConsoleDataFolder() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    base = std::string(home) + "/.local/share";
  } else {
    return {};
  }
  std::string folder = base + "/" + std::string(names::kConsoleDataFolder);
  std::error_code ec;
  std::filesystem::create_directories(base, ec);
  if (MakeFolder(folder, 0700)) return {};
  return folder;
}

std::string ReadTypedText(std::string_view fileName) {
  auto bytes = ReadCapped(FilePath(fileName), kTypedTextLimit);
  return bytes ? Cp1251ToUtf8(*bytes) : std::string();
}

void WriteTypedText(std::string_view fileName, std::string_view text) {
  std::string path = FilePath(fileName);
  if (path.empty()) return;
  (void)WriteExchangeFile(path, Utf8ToCp1251(text).substr(0, kTypedTextLimit), kPrivateFile);
}

std::optional<std::vector<std::string>> ReadConlan() {
  auto bytes = ReadCapped(FilePath(names::kConsoleLanguageFile), kConlanLimit);
  if (!bytes) return std::nullopt;
  return DecodeConlan(*bytes);
}

bool WriteConlan(const std::array<std::string, kConlanEntries>& entries) {
  std::string path = FilePath(names::kConsoleLanguageFile);
  if (path.empty()) return false;
  return !WriteExchangeFile(path, EncodeConlan(entries), kPrivateFile);
}

}  // namespace vl::console
