// The key that scrambles the texts of the users-and-settings file. Every program that
// reads or writes that file must use the same key: the default below, or the one set
// in the registry (value SettingsKey, 44 hex digits).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

using SettingsKey = std::array<std::uint8_t, 22>;

inline constexpr SettingsKey kDefaultSettingsKey = {
    0x28, 0xC3, 0x44, 0x9F, 0xF0, 0x7D, 0x7C, 0xB1, 0x33, 0x62, 0x95,
    0xAD, 0x46, 0x7B, 0x55, 0x7E, 0xBD, 0x55, 0x92, 0xEF, 0xAA, 0x14};

// Exactly 44 hex digits (either case; blanks around them are ignored), or nullopt.
std::optional<SettingsKey> ParseSettingsKey(std::string_view hexText);

// The 44 upper-case hex digits of a key, as the registry holds it.
std::string SettingsKeyHex(const SettingsKey& key);

// Byte i of the buffer ^= key[i mod 22], in place; the same call undoes it. The key
// starts afresh for every text. A length of 0 or less changes nothing.
void ScrambleSettingsText(char* buffer, std::int64_t length, const SettingsKey& key);

// The scrambled (or unscrambled) copy of a text.
std::string ScrambleSettingsText(std::string_view text, const SettingsKey& key);

}  // namespace vl

namespace vl {
class Registry;

// The key every program uses: the registry's SettingsKey when it holds a valid one, else
// the default.
SettingsKey LoadSettingsKey(const Registry& registry);
SettingsKey LoadSettingsKey();
}  // namespace vl
