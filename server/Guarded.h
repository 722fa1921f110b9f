// Runs one unit of work of a long-lived thread (a connection, a watcher's entry) so that
// whatever it throws is logged and stays there: the thread and the server go on.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "server/ServerLog.h"

namespace vl::server {

// True when work returned normally.
template <class Work>
bool RunGuarded(std::string_view what, Work&& work) noexcept {
  try {
    std::forward<Work>(work)();
    return true;
  } catch (const std::exception& e) {
    Log(what, e.what());
  } catch (...) {
    Log(what, "unknown failure");
  }
  return false;
}

}  // namespace vl::server
