// A stand-in for a program of the recording side, copied into a test root under the program's
// name (VLService, VLManager, VLHttp, VLCti, VLConsole). It notes "<name> start <pid>" in
// <root>/standin.log, waits for SIGTERM or SIGINT and notes "<name> stop <pid>" before it ends;
// a SIGKILL leaves no stop line. As VLService it starts VLManager and VLHttp of its root and
// ends them on its way out, as the real service does.
//
// $VL_STANDIN_IGNORE_TERM naming the program makes it ignore SIGTERM (a service whose stop
// hangs).
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Names.h"
#include "common/platform/Process.h"
#include "common/platform/RootPath.h"

namespace fs = std::filesystem;

namespace {

void Note(const fs::path& journal, const std::string& line) {
  int fd = open(journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  std::string text = line + "\n";
  [[maybe_unused]] ssize_t n = write(fd, text.data(), text.size());  // one append: lines never mix
  close(fd);
}

}  // namespace

int main() {
  const fs::path exe = vl::ExecutablePath();
  const std::string name = exe.filename().string();
  const fs::path root = exe.parent_path().parent_path();
  const fs::path journal = root / "standin.log";
  const std::string pid = std::to_string(getpid());

  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  if (const char* ignore = getenv("VL_STANDIN_IGNORE_TERM"); ignore && name == ignore)
    signal(SIGTERM, SIG_IGN);
  else
    sigaddset(&stop, SIGTERM);
  sigprocmask(SIG_BLOCK, &stop, nullptr);

  Note(journal, name + " start " + pid);
  std::vector<vl::ProcessHandle> children;
  if (name == vl::names::kService) {
    children.push_back(vl::SpawnProcess(root / vl::names::kManagerFolder / vl::names::kManager));
    children.push_back(vl::SpawnProcess(root / vl::names::kServerFolder / vl::names::kServer));
  }

  int received = 0;
  sigwait(&stop, &received);
  for (auto& child : children)
    if (child.Valid()) child.Terminate(std::chrono::seconds(5));
  Note(journal, name + " stop " + pid);
  return 0;
}
