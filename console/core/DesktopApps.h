// The programs the desktop offers for a kind of file, from the XDG desktop entries: the
// mimeinfo.cache of each applications folder and the MimeType lines of the .desktop files,
// with the Exec line split into the program and its arguments (never run by a shell).
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vl::console {

struct DesktopApp {
  std::string id;    // "org.gnome.Totem.desktop"
  std::string name;  // Name= of the entry
  std::vector<std::string> exec;  // Exec= split, field codes still in place
  std::string icon;
  std::vector<std::string> mimeTypes;
};

// The types a recording is known by.
inline constexpr std::string_view kWaveMimeTypes[] = {"audio/wav", "audio/x-wav", "audio/vnd.wave"};

// An application entry that may be shown: nullopt for other types, hidden or NoDisplay
// entries and an Exec line that does not split.
std::optional<DesktopApp> ParseDesktopEntry(std::string_view text, std::string id);

// Splits an Exec value by the quoting rules of desktop entries; nullopt when a quote is
// left open or the line is empty.
std::optional<std::vector<std::string>> SplitExec(std::string_view exec);

// The program and arguments that open file: %f %F %u %U become the file, %i the icon
// option, %c the name, %% a percent sign; other codes go. Without a file code the file is
// the last argument.
std::vector<std::string> LaunchArguments(const DesktopApp& app, const std::string& file);

// The desktop ids that a mimeinfo.cache lists for a type, in order.
std::vector<std::string> MimeCacheEntries(std::string_view cacheText, std::string_view mime);

// The applications folders, most important first: $XDG_DATA_HOME (~/.local/share), then
// $XDG_DATA_DIRS (/usr/local/share:/usr/share), each with "/applications".
std::vector<std::filesystem::path> ApplicationDirs();

// Entries that handle one of the types, each id once (an id found in an earlier folder
// hides later ones), cache entries first in their order, then the rest by name.
std::vector<DesktopApp> AppsForMime(std::span<const std::filesystem::path> dirs,
                                    std::span<const std::string_view> mimes);

// The id that mimeapps.list in the config folders ($XDG_CONFIG_HOME, then $XDG_CONFIG_DIRS)
// or the applications folders names as the default for one of the types.
std::optional<std::string> DefaultAppId(std::span<const std::filesystem::path> configDirs,
                                        std::span<const std::filesystem::path> applicationDirs,
                                        std::span<const std::string_view> mimes);
std::vector<std::filesystem::path> ConfigDirs();

}  // namespace vl::console
