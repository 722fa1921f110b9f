#include "tests/support/TestHome.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace fs = std::filesystem;

namespace vl::test {
namespace {

struct Folder {
  const char* variable;
  const char* below;  // below the home
};
constexpr Folder kFolders[] = {
    {"XDG_DATA_HOME", ".local/share"}, {"XDG_CONFIG_HOME", ".config"}, {"XDG_CACHE_HOME", ".cache"},
    {"XDG_STATE_HOME", ".local/state"}, {"XDG_RUNTIME_DIR", "runtime"},
};

class Home {
 public:
  Home() {
    std::string tmpl = (fs::temp_directory_path() / "vocalon-home-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
      std::perror("test home: mkdtemp");
      std::abort();
    }
    path_ = tmpl;
    setenv("HOME", path_.c_str(), 1);
    for (const Folder& f : kFolders) setenv(f.variable, (path_ / f.below).c_str(), 1);
    MakeFolders();
  }
  // Only the process that made the home removes it (a forked child that exits leaves it).
  ~Home() {
    if (getpid() != owner_ || getenv("VOCALON_KEEP_ROOT") != nullptr) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
  }

  const fs::path& Path() const { return path_; }

  void Reset() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(path_, ec)) fs::remove_all(entry.path(), ec);
    MakeFolders();
  }

 private:
  void MakeFolders() {
    std::error_code ec;
    for (const Folder& f : kFolders) fs::create_directories(path_ / f.below, ec);
    fs::permissions(path_ / "runtime", fs::perms::owner_all, ec);  // as a runtime folder must be
  }

  fs::path path_;
  pid_t owner_ = getpid();
};

Home& TheHome() {
  static Home home;
  return home;
}

// Made before main() runs (this object file is linked into every test program).
const Home& madeAtStart = TheHome();

}  // namespace

const fs::path& TestHome() { return TheHome().Path(); }

void ResetTestHome() { TheHome().Reset(); }

}  // namespace vl::test
