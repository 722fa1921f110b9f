// Setup's window. The wizard is a program of its own, carried in the payload: it needs Qt,
// and Setup must not, so that Setup still runs on a machine that lacks the runtime and can
// install it. Setup checks the payload and the wizard's packages, writes the wizard into a
// private folder, runs it with the installer's path, waits for it and removes it again.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>

namespace vl::setup {

// Whether there is a desktop to show a window on ($DISPLAY or $WAYLAND_DISPLAY).
bool DisplayAvailable();

// The chunk that carries a program for Setup itself (never installed); nothing when the
// list has none of that name.
std::optional<int> SetupChunk(std::string_view program);

// Runs the wizard for the installer file (the running Setup's own): its exit status, or 1
// with the reason on err when it could not be started.
int RunWizard(const std::filesystem::path& installerFile, std::ostream& err);

}  // namespace vl::setup
