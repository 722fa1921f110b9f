// Programs find each other through the install root: the parent of their own executable's
// folder (/opt/Vocalon6/VLService/VLService -> /opt/Vocalon6/).
#pragma once

#include <string>
#include <string_view>

namespace vl {

// The running executable (from /proc/self/exe), read once.
const std::string& ExecutablePath();
// Its folder, without a trailing '/'.
std::string ExecutableFolder();

// The install root followed by name, e.g. RootPath("VLManager\\restart") ->
// "/opt/Vocalon6/VLManager/restart". '\\' in name, as the Windows programs wrote it, becomes '/'.
std::string RootPath(std::string_view name);

// The same, computed from a given executable path (no I/O).
std::string RootPathFrom(std::string_view exePath, std::string_view name);

}  // namespace vl
