// The general settings as the console holds them after the login, and SaveSettingsRequest
// ("b") that the settings page sends back. Texts are UTF-8 here and CP1251 on the wire.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/FormatResult.h"
#include "console/core/LoginReply.h"

namespace vl::console {

// Item 0 of each format list: the device's own format, kept as recorded.
inline constexpr CodecFormat kQtOwnFormat{1, 8000, 1, 8, 1, 8000};
inline constexpr CodecFormat kOtherOwnFormat{6, 16000, 2, 8, 2, 8000};
inline constexpr std::string_view kQtOwnFormatName = "Исходный PCM (8000 Гц; 8 бит; Моно)";
inline constexpr std::string_view kOtherOwnFormatName = "Исходный G.711 A-low (8 кГц; 8 бит; Стерео)";

// The console's copy of the settings: filled by the login, rewritten by every save.
struct SettingsCopy {
  GeneralSettings general;
  CodecFormat qtFormat, otherFormat;
  std::vector<FormatChoice> qtChoices, otherChoices;
  SqlSettings sql;                        // the password is never held: always empty
};

SettingsCopy SettingsCopyOf(const LoginReply& reply);

// What one save sends. An empty sql.password leaves the server's password as it is.
struct SettingsBlock {
  GeneralSettings general;
  CodecFormat qtFormat, otherFormat;
  std::string syncDevice;  // empty: no device is marked
  bool syncExtensions = false;
  SqlSettings sql;
};

// The whole request, or why it cannot go: a text that does not fit its field or has a
// character without a CP1251 byte, a number outside its field. Nothing is cut or sent in part.
FormatResult<std::string> BuildSaveSettingsRequest(const SettingsBlock& block);

// The copy after a save: the sent values, the password still not held. The synchronisation
// device's line kind is not held here but in the window's one device list (LinesState).
void ApplySaved(SettingsCopy& copy, const SettingsBlock& block);

// A format list as the page shows it: item 0 the device's own format, then the server's
// choices; selected is the last choice whose tag, byte rate and channels match the held
// format. A held format that matches neither gets an item of its own at the end, so a save
// keeps it instead of falling back to item 0.
struct FormatItems {
  std::vector<std::string> names;
  std::vector<CodecFormat> formats;
  int selected = 0;
};
FormatItems FormatItemsOf(std::string_view ownName, const CodecFormat& own,
                          const std::vector<FormatChoice>& choices, const CodecFormat& held);

// "468,75": one minute of recording at the byte rate, in kilobytes, two decimals.
std::string MinuteSizeText(std::int64_t avgBytesPerSec);

// A number typed into a bounded field; nullopt for anything but decimal digits (an optional
// '-') inside [min, max].
std::optional<std::int64_t> BoundedNumber(std::string_view text, std::int64_t min, std::int64_t max);

// Line kinds of the synchronisation choice: a QC device (9th character 'C') has extensions only.
bool ExtensionsOnly(std::string_view serial);

}  // namespace vl::console
