// Helpers of the process and service tests: temporary folders, copies of programs, and
// waiting (bounded) for a child to reach a state.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/BuildTree.h"
#include "tests/support/TempDir.h"

namespace vl::test {

// Copies an executable to `to`, creating its folders.
inline std::filesystem::path CopyProgram(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::create_directories(to.parent_path());
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  return to;
}

// Built beside the test programs.
inline std::filesystem::path TestChild() { return TestProgramsDir() / "vocalon_platform_testchild"; }

template <class F>
bool WaitUntil(F&& done, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Whether `signal` is in one of the signal sets of /proc/<pid>/status ("SigBlk", "SigIgn").
inline bool SignalSetHas(pid_t pid, const std::string& field, int signal) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) != 0) continue;
    std::uint64_t mask = std::stoull(line.substr(field.size() + 1), nullptr, 16);
    return (mask >> (signal - 1)) & 1;
  }
  return false;
}

// The test child has set up its SIGTERM handling (caught or ignored).
inline bool ChildReady(pid_t pid) {
  return SignalSetHas(pid, "SigCgt", SIGTERM) || SignalSetHas(pid, "SigIgn", SIGTERM);
}

inline std::set<int> OpenFds(pid_t pid) {
  std::set<int> fds;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    fds.insert(std::stoi(e.path().filename().string()));
  return fds;
}

inline std::string StatusLine(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return line.substr(field.size() + 1);
  return {};
}

}  // namespace vl::test
