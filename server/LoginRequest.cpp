// Login (a): checks the credentials and answers with the whole login reply, then lists the
// console as logged in. The request's fields are read before any lock is taken, the state
// is copied under the locks, and the reply is written with no lock held.
#include <filesystem>

#include "common/ConsoleField.h"
#include "common/LoginRequest.h"
#include "common/Names.h"
#include "common/platform/Mutex.h"
#include "common/platform/Registry.h"
#include "common/platform/ServiceControl.h"
#include "server/LoginReply.h"
#include "server/RequestHandlers.h"
#include "server/ServerForm.h"
#include "server/ServerLog.h"

namespace vl::server {
namespace {

bool ServiceStartsAutomatically(const ServerForm& form) {
  auto control = MakeServiceControl(std::filesystem::path(form.ManagerFolder).parent_path());
  if (!control) return false;
  auto config = control->QueryConfig();
  return config && config->startType == ServiceStartType::Automatic;
}

void ServeLogin(Request& request) {
  ServerForm& form = request.form;
  LoginSnapshot state;
  // The offered formats are collected on the first login, before the credentials.
  state.QtCodecs = LoginCodecList(FormatFamily::Qt);
  state.OtherCodecs = LoginCodecList(FormatFamily::Other);

  const LoginCredentials credentials = ReadLoginFields(request.connection);
  const std::string& name = credentials.name;
  const std::string& password = credentials.password;

  {
    MutexLock lock(form.SettingsLock);
    if (form.Settings.Users.empty()) return;  // no users: not even a refusal
    state.Settings = form.Settings;
    state.Sql = form.Sql;
    state.RecordingLines = form.RecordingLines;
  }
  if (!FindLoginUser(state.Settings.Users, name, password)) {
    WriteField(request.connection, "0", 1);
    return;
  }
  {
    MutexLock lock(form.CtiLock);
    state.CtiLineCalls = form.CtiLineCalls;
  }
  state.LanguageNames = form.LanguageNames;
  state.AllLanguageTexts = form.AllLanguageTexts;

  state.ServiceAutoStart = ServiceStartsAutomatically(form);
  {
    MutexLock lock(form.SettingsLock);
    form.ServiceAutoStartOn = state.ServiceAutoStart;
  }
  // A missing value counts as 0; it must not cut the reply short.
  Registry registry;
  const std::string key = std::string(names::kRegistryRoot) + "\\VLService";
  state.StartWithConsole = registry.GetDword(key, "startwithconsole").value_or(0) != 0;
  state.Trey = registry.GetDword(key, "trey").value_or(0) != 0;

  const std::string reply = EncodeLoginReply(state, ReadDeviceInventory(form.ManagerFolder));
  request.connection.WriteAll(reply.data(), reply.size());
  if (!form.OnlineConsoles.Register(request.peerAddress, name))
    Log("login", request.peerAddress + ": online list busy, console not listed");
}

}  // namespace

void RegisterLoginRequest(RequestTable& table) {
  table.Register(kLoginCommand, AccessLevel::AnyPeer, ServeLogin, FixedSize(kLoginFieldsSize));
}

}  // namespace vl::server
