#include "common/SettingsScramble.h"

#include "common/Names.h"
#include "common/platform/Registry.h"

namespace vl {

std::optional<SettingsKey> ParseSettingsKey(std::string_view hexText) {
  while (!hexText.empty() && (hexText.front() == ' ' || hexText.front() == '\t'))
    hexText.remove_prefix(1);
  while (!hexText.empty() && (hexText.back() == ' ' || hexText.back() == '\t'))
    hexText.remove_suffix(1);
  if (hexText.size() != 2 * SettingsKey().size()) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  SettingsKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    int hi = nibble(hexText[2 * i]);
    int lo = nibble(hexText[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    key[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return key;
}

std::string SettingsKeyHex(const SettingsKey& key) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (std::uint8_t b : key) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

void ScrambleSettingsText(char* buffer, std::int64_t length, const SettingsKey& key) {
  for (std::int64_t i = 0; i < length; ++i)
    buffer[i] = static_cast<char>(static_cast<std::uint8_t>(buffer[i]) ^
                                  key[static_cast<std::size_t>(i) % key.size()]);
}

std::string ScrambleSettingsText(std::string_view text, const SettingsKey& key) {
  std::string copy(text);
  ScrambleSettingsText(copy.data(), static_cast<std::int64_t>(copy.size()), key);
  return copy;
}

}  // namespace vl

namespace vl {

SettingsKey LoadSettingsKey(const Registry& registry) {
  std::optional<std::string> text =
      registry.GetString(std::string(names::kRegistryRoot), std::string(names::kSettingsKeyValue));
  if (text) {
    if (std::optional<SettingsKey> key = ParseSettingsKey(*text)) return *key;
  }
  return kDefaultSettingsKey;
}

SettingsKey LoadSettingsKey() { return LoadSettingsKey(Registry()); }

}  // namespace vl
