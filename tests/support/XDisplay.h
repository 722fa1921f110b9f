// A private X display for tests that drive real windows: Xvfb on a display number it picks
// itself (so parallel tests never meet), xdotool for keys, clicks and window lookups, and
// ffmpeg's x11grab for screenshots. DISPLAY is set in this process while the display lives,
// so every program the test starts afterwards opens its windows there.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/Process.h"

namespace vl::test {

// The programs a display test needs that are not on PATH; empty when all are.
std::vector<std::string> MissingDisplayTools();

// An absolute path of a program found on PATH, or empty.
std::filesystem::path FindOnPath(const std::string& program);

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// A screen capture as 8-bit RGB triples, row after row.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;

  // Pixels of exactly this colour inside the rectangle (clipped to the screen).
  std::size_t CountColour(std::uint8_t r, std::uint8_t g, std::uint8_t b, const WindowGeometry& area) const;
};

class XDisplay {
 public:
  // Starts the server; workDir holds its output and the captures. Started() tells success.
  explicit XDisplay(std::filesystem::path workDir, int width = 1280, int height = 1024);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool Started() const { return !name_.empty(); }
  // ":N"; what went wrong when not started.
  const std::string& Name() const { return name_; }
  const std::string& Error() const { return error_; }

  // Runs xdotool; its standard output, or nullopt when it failed.
  std::optional<std::string> XDo(const std::vector<std::string>& args);
  // Visible windows whose title matches the regular expression.
  std::vector<std::string> FindWindows(const std::string& titleRegex);
  // Waits until a visible window's title matches; its id.
  std::optional<std::string> WaitForWindow(const std::string& titleRegex, std::chrono::milliseconds timeout);
  std::string Title(const std::string& window);
  std::optional<WindowGeometry> Geometry(const std::string& window);

  // Gives the window the keyboard (there is no window manager to do it).
  bool Focus(const std::string& window);
  // Clicks at x, y inside the window, `count` times in a row (2: a double click).
  bool Click(const std::string& window, int x, int y, int count = 1);
  bool Type(const std::string& text);
  bool Key(const std::string& keys);

  // The whole screen, or nullopt when the capture failed.
  std::optional<Screenshot> Capture();
  // The whole screen as a PNG file.
  bool SavePng(const std::filesystem::path& file);

 private:
  std::filesystem::path workDir_;
  int width_, height_;
  std::string name_;
  std::string error_;
  std::string previousDisplay_;
  bool hadDisplay_ = false;
  ProcessHandle server_;
  std::filesystem::path xdotool_, ffmpeg_;
  int captures_ = 0;
};

}  // namespace vl::test
