// VLHttp from start to end: the start-up in its order (FormCreate), then the request port.
//   1. `sql server.ini`; 2. after a restart of the modules, the consoles of `ondata`;
//   3. users and settings (`data`); 4. the language table; 5. the watcher threads;
//   6. in call-data mode 3, the telephony monitor VLCti; 7. only then the request port.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "common/platform/TThread.h"
#include "server/CommandServer.h"
#include "server/RequestDispatch.h"
#include "server/ServerForm.h"

namespace vl::server {

class ServerProgram {
 public:
  // installRoot: the folder holding VLManager and VLHttpServer.
  ServerProgram(const std::string& installRoot, ServerOptions options);
  ~ServerProgram();

  // Runs the start-up and opens the request port.
  std::error_code Start();
  // Closes the request port and stops the watchers (VLCti runs on: the launcher ends it).
  void Stop();

  ServerForm& Form() { return form_; }
  std::uint16_t Port() const { return server_ ? server_->Port() : 0; }

 private:
  void FormCreate();

  ServerForm form_;
  RequestTable table_;
  std::vector<std::unique_ptr<TThread>> watchers_;
  std::unique_ptr<CommandServer> server_;
};

// Steps 1 to 4 on their own (tests).
void LoadSqlSettings(ServerForm& form);
void LoadUsersAndSettings(ServerForm& form);
void LoadLanguage(ServerForm& form);

}  // namespace vl::server
