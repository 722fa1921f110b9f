#include "server/ServerForm.h"

#include "common/Names.h"

namespace vl::server {

ServerForm::ServerForm(std::string managerFolder, std::string serverFolder, ServerOptions options)
    : ManagerFolder(std::move(managerFolder)),
      ServerFolder(std::move(serverFolder)),
      Options(std::move(options)),
      OnlineConsoles(std::filesystem::path(ManagerFolder) / std::string(names::kOnlineList),
                     Options.onlineListWait) {}

ServerForm::~ServerForm() {
  // The telephony monitor's watcher uses the form: stop it before the members go.
  std::unique_ptr<TThread> cti;
  {
    MutexLock lock(SettingsLock);
    cti = std::move(CtiWatcher);
  }
  if (cti) cti->TerminateAndWait();
}

std::string ServerForm::ManagerPath(std::string_view name) const {
  return ManagerFolder + "/" + std::string(name);
}

std::string ServerForm::ServerPath(std::string_view name) const {
  return ServerFolder + "/" + std::string(name);
}

}  // namespace vl::server
