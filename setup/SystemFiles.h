// The texts Setup writes outside the install root: the recorders' udev rule, the polkit rule
// that lets the service group start and stop the service, and the menu and autostart entries.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vl::setup {

inline constexpr std::string_view kUdevRuleFile = "70-vocalon.rules";
inline constexpr std::string_view kPolkitRuleFile = "50-vocalon.rules";
inline constexpr std::string_view kAutostartFile = "vocalon-launcher.desktop";
// The menu entries share this prefix, so Uninstall finds every one of them.
inline constexpr std::string_view kMenuEntryPrefix = "vocalon6-";

// The recorders (FTDI USB serial chips) belong to the service group.
std::string UdevRuleText();
// Members of the service group may start, stop and restart the service, and nothing else.
std::string PolkitRuleText();

// A desktop entry: name, the command's program and arguments, its folder. Field values are
// escaped as the desktop entry format asks.
std::string DesktopEntryText(std::string_view name, const std::filesystem::path& program,
                             std::string_view arguments, const std::filesystem::path& folder,
                             bool autostart);

}  // namespace vl::setup
