#include "tests/support/XDisplay.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "tests/support/InstallRoot.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vl::test {
namespace {

constexpr auto kToolTimeout = 20s;

}  // namespace

fs::path FindOnPath(const std::string& program) {
  const char* path = getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    fs::path candidate = fs::path(dir) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::vector<std::string> MissingDisplayTools() {
  std::vector<std::string> missing;
  for (const char* tool : {"Xvfb", "xdotool", "ffmpeg"})
    if (FindOnPath(tool).empty()) missing.emplace_back(tool);
  return missing;
}

std::size_t Screenshot::CountColour(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                    const WindowGeometry& area) const {
  int x0 = std::max(0, area.x), y0 = std::max(0, area.y);
  int x1 = std::min(width, area.x + area.width), y1 = std::min(height, area.y + area.height);
  std::size_t n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3];
      if (p[0] == r && p[1] == g && p[2] == b) ++n;
    }
  return n;
}

XDisplay::XDisplay(fs::path workDir, int width, int height)
    : workDir_(std::move(workDir)), width_(width), height_(height) {
  fs::path xvfb = FindOnPath("Xvfb");
  xdotool_ = FindOnPath("xdotool");
  ffmpeg_ = FindOnPath("ffmpeg");
  if (xvfb.empty() || xdotool_.empty() || ffmpeg_.empty()) {
    error_ = "Xvfb, xdotool or ffmpeg is not installed";
    return;
  }
  std::error_code ec;
  fs::create_directories(workDir_, ec);
  // -displayfd: the server takes the first free display number and writes it to stdout.
  const fs::path out = workDir_ / "xvfb.out";
  SpawnOptions options;
  options.outputFile = out;
  server_ = SpawnProcess(xvfb,
                         {"-displayfd", "1", "-screen", "0",
                          std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp",
                          // Without it the server resets whenever its last client leaves, and a
                          // client connecting meanwhile (a program starting while the test polls
                          // with xdotool) is dropped: "cannot open display".
                          "-noreset"},
                         options, &ec);
  if (!server_.Valid()) {
    error_ = "cannot start Xvfb: " + ec.message();
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline && server_.Running()) {
    std::istringstream lines(ReadAll(out));
    std::string line;
    while (std::getline(lines, line))
      if (!line.empty() && std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        name_ = ":" + line;
        break;
      }
    if (!name_.empty()) break;
    std::this_thread::sleep_for(50ms);
  }
  if (name_.empty()) {
    error_ = "Xvfb gave no display number: " + ReadAll(out);
    server_.Terminate(5s);
    return;
  }
  if (const char* d = getenv("DISPLAY")) {
    hadDisplay_ = true;
    previousDisplay_ = d;
  }
  setenv("DISPLAY", name_.c_str(), 1);
}

XDisplay::~XDisplay() {
  if (!Started()) return;
  if (hadDisplay_) setenv("DISPLAY", previousDisplay_.c_str(), 1);
  else unsetenv("DISPLAY");
  server_.Terminate(5s);
}

std::optional<std::string> XDisplay::XDo(const std::vector<std::string>& args) {
  if (!Started()) return std::nullopt;
  auto result = RunCommand(xdotool_, args, kToolTimeout);
  if (!result || result->exitStatus != 0) return std::nullopt;
  return result->output;
}

std::vector<std::string> XDisplay::FindWindows(const std::string& titleRegex) {
  std::vector<std::string> ids;
  auto out = XDo({"search", "--onlyvisible", "--name", titleRegex});
  if (!out) return ids;
  std::istringstream lines(*out);
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty()) ids.push_back(line);
  return ids;
}

std::optional<std::string> XDisplay::WaitForWindow(const std::string& titleRegex, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    auto ids = FindWindows(titleRegex);
    if (!ids.empty()) return ids.front();
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

std::string XDisplay::Title(const std::string& window) {
  auto out = XDo({"getwindowname", window});
  if (!out) return {};
  while (!out->empty() && out->back() == '\n') out->pop_back();
  return *out;
}

std::optional<WindowGeometry> XDisplay::Geometry(const std::string& window) {
  auto out = XDo({"getwindowgeometry", "--shell", window});
  if (!out) return std::nullopt;
  WindowGeometry g;
  std::istringstream lines(*out);
  std::string line;
  int seen = 0;
  while (std::getline(lines, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g.x = value, ++seen;
    if (key == "Y") g.y = value, ++seen;
    if (key == "WIDTH") g.width = value, ++seen;
    if (key == "HEIGHT") g.height = value, ++seen;
  }
  if (seen != 4) return std::nullopt;
  return g;
}

bool XDisplay::Focus(const std::string& window) { return XDo({"windowfocus", "--sync", window}).has_value(); }

bool XDisplay::Click(const std::string& window, int x, int y, int count) {
  return XDo({"mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y), "click", "--repeat",
              std::to_string(count), "--delay", "60", "1"})
      .has_value();
}

bool XDisplay::Type(const std::string& text) { return XDo({"type", "--delay", "30", text}).has_value(); }

bool XDisplay::Key(const std::string& keys) { return XDo({"key", keys}).has_value(); }

std::optional<Screenshot> XDisplay::Capture() {
  if (!Started()) return std::nullopt;
  const fs::path raw = workDir_ / ("capture" + std::to_string(captures_++) + ".rgb");
  auto result = RunCommand(ffmpeg_,
                           {"-nostdin", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size",
                            std::to_string(width_) + "x" + std::to_string(height_), "-i", name_ + ".0+0,0",
                            "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", raw.string()},
                           kToolTimeout);
  if (!result || result->exitStatus != 0) return std::nullopt;
  Screenshot shot;
  shot.width = width_;
  shot.height = height_;
  std::string bytes = ReadAll(raw);
  std::error_code ec;
  fs::remove(raw, ec);
  if (bytes.size() != static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3) return std::nullopt;
  shot.rgb.assign(bytes.begin(), bytes.end());
  return shot;
}

bool XDisplay::SavePng(const fs::path& file) {
  if (!Started()) return false;
  auto result = RunCommand(ffmpeg_,
                           {"-nostdin", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size",
                            std::to_string(width_) + "x" + std::to_string(height_), "-i", name_ + ".0+0,0",
                            "-frames:v", "1", file.string()},
                           kToolTimeout);
  return result && result->exitStatus == 0 && fs::exists(file);
}

}  // namespace vl::test
