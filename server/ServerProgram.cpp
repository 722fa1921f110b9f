#include "server/ServerProgram.h"

#include <filesystem>

#include "common/Names.h"
#include "common/SettingsScramble.h"
#include "common/platform/Mutex.h"
#include "common/platform/Registry.h"
#include "server/CtiMonitor.h"
#include "server/LanguageDb.h"
#include "server/RequestHandlers.h"
#include "server/ServerLog.h"
#include "server/Watchers.h"

namespace vl::server {
namespace {

std::string Join(const std::string& root, std::string_view folder) {
  return (std::filesystem::path(root) / std::string(folder)).string();
}

}  // namespace

void LoadSqlSettings(ServerForm& form) {
  auto sql = LoadSqlServerIni(form.ManagerPath(names::kSqlServerIni));
  MutexLock lock(form.SettingsLock);
  if (sql) form.Sql = *sql;
}

void LoadUsersAndSettings(ServerForm& form) {
  auto file = LoadSettingsFile(form.ManagerPath(names::kSettingsFile), LoadSettingsKey());
  if (!file) {
    Log("settings", "no users loaded: " + file.error());
    return;
  }
  MutexLock lock(form.SettingsLock);
  form.Settings = std::move(*file);
}

void LoadLanguage(ServerForm& form) {
  LanguageTable table = LoadLanguageTable(form.ManagerPath(names::kLanguageDb));
  form.LanguageNames = std::move(table.LanguageNames);
  form.AllLanguageTexts = std::move(table.AllLanguageTexts);
}

ServerProgram::ServerProgram(const std::string& installRoot, ServerOptions options)
    : form_(Join(installRoot, names::kManagerFolder), Join(installRoot, names::kServerFolder),
            std::move(options)),
      table_(BuildRequestTable()) {}

ServerProgram::~ServerProgram() { Stop(); }

void ServerProgram::FormCreate() {
  SetLogFile(form_.ManagerPath(names::kServerLog));
  LoadSqlSettings(form_);
  const std::string restartFlag = form_.ManagerPath(names::kRestartFlag);
  std::error_code ec;
  if (std::filesystem::exists(restartFlag, ec)) {
    form_.OnlineConsoles.Restore();
    std::filesystem::remove(restartFlag, ec);
  }
  LoadUsersAndSettings(form_);
  LoadLanguage(form_);
  watchers_ = StartWatcherThreads(form_);
  if (std::filesystem::exists(restartFlag, ec)) {
    // A new restart was ordered meanwhile: the monitor would be ended at once anyway.
    std::filesystem::remove(restartFlag, ec);
    return;
  }
  MutexLock lock(form_.SettingsLock);
  if (form_.Settings.SyncMode != 3) return;
  form_.CtiWatcher = StartCtiWatcher(form_);
  StartCtiLocked(form_);
}


std::error_code ServerProgram::Start() {
  FormCreate();
  server_ = std::make_unique<CommandServer>(form_, table_);
  if (auto ec = server_->Start()) {
    Log("server", "cannot open the request port: " + ec.message());
    return ec;
  }
  return {};
}

void ServerProgram::Stop() {
  if (server_) server_->Stop();
  for (auto& w : watchers_) w->TerminateAndWait();
  watchers_.clear();
  std::unique_ptr<TThread> cti;
  {
    MutexLock lock(form_.SettingsLock);
    cti = std::move(form_.CtiWatcher);
  }
  if (cti) cti->TerminateAndWait();
}

}  // namespace vl::server
