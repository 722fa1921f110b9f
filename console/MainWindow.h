// The console's main window (Form1): the left menu, the language box, the header of the
// lines grid and the devices page; it owns the login's state, the push listener and live
// listening. The records, settings and users pages have their places (Rec, Frame21, User).
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/DevicesPage.h"
#include "console/LoginDialog.h"
#include "console/QtAudioOutput.h"
#include "console/RecordsPage.h"
#include "console/RequestRunner.h"
#include "console/UsersPage.h"
#include "console/SettingsPage.h"
#include "console/core/DeviceConfigForms.h"
#include "console/core/LanguageTable.h"
#include "console/core/LinesState.h"
#include "console/core/LiveAudio.h"
#include "console/core/LoginReply.h"
#include "console/core/LoginRules.h"
#include "console/core/PushListener.h"

namespace vl::console {

class AboutBox;
class ClickLabel;

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  MainWindow();
  ~MainWindow() override;

  LoginDialog* Dialog() const { return dialog_; }
  DevicesPage* Devices() const { return devices_; }
  const LinesState& Lines() const { return lines_; }
  const LanguageState& Language() const { return language_; }
  const ConsoleRights& Rights() const { return rights_; }
  bool LoggedIn() const { return loggedIn_; }
  const std::string& ServerHost() const { return serverHost_; }
  std::uint16_t PushPort() const { return push_.Port(); }
  QtAudioOutput& Audio() { return audio_; }
  LiveListenState& Listen() { return listen_; }
  AboutBox* About() const { return aboutBox_; }
  RecordsPage* Records() const { return records_; }
  UsersPage* UsersOfPage() const { return usersPage_; }
  SettingsPage* Settings() const { return settingsPage_; }
  // The requests that run off the window's thread (login, search, saves ...).
  RequestRunner* Requests() const { return requests_; }

  // The connect button: logs in with the dialog's texts on a thread of its own and, when
  // the whole reply has arrived, fills the window and shows it. The dialog shows that it
  // waits meanwhile and takes no second attempt.
  void Login();
  // Applies a reply read whole; pushes are taken from peerAddress only.
  void ApplyLogin(const LoginReply& reply, const std::string& typedUser, const std::string& host,
                  const std::string& peerAddress);
  // The language box's choice.
  void ApplyLanguage(const QString& name);
  // A push, on the window's thread; `order` as the listener numbered its connection (0 for
  // none): a line's number or clear older than the last one shown there is dropped.
  void HandlePush(const PushEvent& event, std::uint64_t order = 0);
  // Devices reported after the login, and state changes of known ones.
  void ApplyDeviceState(const std::string& serial, bool connected, int quality, bool synced);
  // The listen column of a row: starts or stops live listening.
  void ToggleListening(int row);
  // Stops and starts live listening in order, off the window's thread, one switch at a time; a
  // quiet one (a removed device's line) logs its failure instead of showing it.
  void SwitchListening(bool stop, bool start, const std::string& serial, const std::string& key, bool quiet);
  // Saves the names of column 1 after row's name was edited; false when refused.
  bool SaveLineNames(int row, const QString& oldName);

  // The devices page's buttons, by the device they belong to.
  void PanelSaveClick(const std::string& serial);     // QT4, QBX, QCX "СОХРАНИТЬ"
  std::string ReadDeviceConfig(const std::string& serial);
  void PanelCancelClick(const std::string& serial);   // "ОТМЕНА": the device's answer
  void PanelResetClick(const std::string& serial);    // "СБРОС"
  void NetworkSaveClick(const std::string& serial);   // the same for QMS and Q7Y
  void NetworkCancelClick(const std::string& serial);
  void NetworkResetClick(const std::string& serial);
  void PanelToggleClick(const std::string& serial);   // "ПАРАМЕТРЫ", "параметры"
  void MskDetectClick(const std::string& serial);
  void MskSaveClick(const std::string& serial);
  void MessageFileClick(const std::string& serial, int slot);  // slot 0..7
  void MessagesSaveClick(const std::string& serial);
  // "УДАЛИТЬ": after a confirmation the server forgets the device and the page drops it.
  void DeleteDeviceClick(const std::string& serial);
  // A details push: the device's fields show what it holds.
  void ApplyDeviceDetails(const DeviceDetailsPush& push);
  // The control of a device's block for a pool, or null.
  QWidget* Field(const std::string& serial, Pool pool) const;

 signals:
  void NewRecordArrived(const NewRecordPush& record);      // the records page takes it
  void DeviceDetailsArrived(const DeviceDetailsPush& details);  // the details display takes it

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class PushBridge;
  class ConfigBusyScope;

  void BuildLeftColumn();
  void LayoutPages();
  void ShowDevicesPage();
  void ShowUsersPage();
  void ShowRecordsPage();
  void ConnectRecordsPage();
  void ConnectUsersPage();
  void ConnectSettingsPage();
  void ShowSettingsPage();
  void SetPageLabel(QLabel* current);
  void HideQt4Panels();
  void ApplyCaptions();
  void RefreshGrid();
  void FillDeviceGroups(const LoginReply& reply);
  void ShowLineNumberRetry(CallInfoPush info, int triesLeft);
  void SearchDevices();
  QProgressBar* ShowForm8(const QString& caption);
  void RestartServer();
  // Sends a request without an answer off the window's thread; a failure is shown in a
  // message box, success runs `sent`.
  void Send(std::string bytes, std::chrono::milliseconds timeout, std::function<void()> sent = {});
  void PaintHeader(QWidget* box);
  std::string Entry(int n) const { return language_.Entry(n); }
  void ConnectDeviceButtons();
  std::string SerialOfControl(Pool pool, int slot) const;
  bool MacFieldDoubleClick(QObject* watched, QEvent* event);
  void ShowRefusal(const FormRequest& request);
  bool SendConfigWrite(const std::string& bytes);
  bool SendConfigWriteShown(const std::string& bytes);

  RequestRunner* requests_;
  LoginDialog* dialog_;
  DevicesPage* devices_;
  QWidget* paintBox1_;
  QLabel* label10_;
  QWidget* rec_;
  QWidget* user_;
  QWidget* frame21_;
  RecordsPage* records_ = nullptr;
  UsersPage* usersPage_ = nullptr;
  SettingsPage* settingsPage_ = nullptr;
  QComboBox* languageBox_;
  std::vector<ClickLabel*> menu_;
  QTimer* timer1_;
  QWidget* form8_ = nullptr;
  QWidget* logo_ = nullptr;
  AboutBox* aboutBox_ = nullptr;
  int progressCount_ = 0;

  LanguageState language_;
  LinesState lines_;
  ConsoleRights rights_;
  std::vector<UserRecord> users_;
  GeneralSettings settings_;
  CodecFormat qtFormat_, otherFormat_;
  std::vector<FormatChoice> qtChoices_, otherChoices_;
  SqlSettings sql_;
  std::vector<std::pair<std::string, std::string>> prevIpList_;  // device IP, serial
  std::string serverHost_;
  bool serverIsLocal_ = false;
  bool loggedIn_ = false;
  bool linesPresent_ = false;
  bool configBusy_ = false;
  std::map<std::string, DeviceStatePush> heldStates_;  // met while configBusy_, last per device
  MacUnlock macUnlock_;
  bool listenSwitching_ = false;  // a live-listening switch is on its way
  bool stopAfterSwitch_ = false;  // a removed device's line stops once it is done

  LiveListenState listen_;
  QtAudioOutput audio_;
  std::unique_ptr<PushBridge> bridge_;
  PushListener push_;
};

}  // namespace vl::console
