// Every program, folder and shared file name of the install root in one place.
// Executables carry no ".exe"; comparisons with names that do drop it (ProgramName()).
#pragma once

#include <string>
#include <string_view>

namespace vl::names {

// Folders of the install root.
inline constexpr std::string_view kServiceFolder = "VLService";
inline constexpr std::string_view kManagerFolder = "VLManager";
inline constexpr std::string_view kServerFolder = "VLHttpServer";
inline constexpr std::string_view kConsoleFolder = "VLConsole";

// Programs.
inline constexpr std::string_view kService = "VLService";
inline constexpr std::string_view kManager = "VLManager";
inline constexpr std::string_view kServer = "VLHttp";
inline constexpr std::string_view kConsole = "VLConsole";
inline constexpr std::string_view kCti = "VLCti";
inline constexpr std::string_view kLauncher = "VLLauncher";
inline constexpr std::string_view kSetup = "Setup";
inline constexpr std::string_view kUninstall = "Uninstall";
inline constexpr std::string_view kUninstallWizard = "UninstallWizard";  // its window, started from the menu

// Folders and files of the VLManager folder.
inline constexpr std::string_view kTempData = "TempData";
inline constexpr std::string_view kVoiceData = "VoiceData";
// The WAV files of the QT4 line messages: the service plays only files inside it.
inline constexpr std::string_view kMessagesFolder = "Messages";
inline constexpr std::string_view kSettingsFile = "data";
inline constexpr std::string_view kSqlServerIni = "sql server.ini";
inline constexpr std::string_view kOnlineList = "ondata";
inline constexpr std::string_view kRestartFlag = "restart";
inline constexpr std::string_view kSetResetFlag = "setreset";
inline constexpr std::string_view kContFile = "cont";  // deleted by the launcher at its start
inline constexpr std::string_view kRestartRequest = "restart11111";
inline constexpr std::string_view kIpExtFile = "ipext.txt";
inline constexpr std::string_view kNumbersFile = "numbers.txt";
inline constexpr std::string_view kCountFile = "count.txt";
inline constexpr std::string_view kOffsetFile = "offset.txt";
inline constexpr std::string_view kCallerIdDump = "callerid";
// A QT4 device's tone dump: serial + this.
inline constexpr std::string_view kToneDumpSuffix = "number";
inline constexpr std::string_view kRecordsDb = "Records.db";
inline constexpr std::string_view kLanguageDb = "Language.db";
inline constexpr std::string_view kServiceLog = "VLService.log";
inline constexpr std::string_view kManagerLog = "VLManager.log";
inline constexpr std::string_view kCtiLog = "VLCti.log";
inline constexpr std::string_view kDchLog = "DCh.log";
inline constexpr std::string_view kServerLog = "VLHttp.log";
// The telephony monitor's own log; kCtiLog is VLManager's log of the calls it published.
inline constexpr std::string_view kCtiMonitorLog = "VLCtiMonitor.log";
inline constexpr std::string_view kRegLineFile = "regline.txt";  // deleted by the monitor at start

// Exchange files between the programs.
inline constexpr std::string_view kNoticePrefix = "play";          // TempData/play<N>
inline constexpr std::string_view kLineMessageInfix = "Line";      // <serial>Line<n>
inline constexpr std::string_view kWriteCommand = "stoprec";       // <command><serial>
inline constexpr std::string_view kReadCommand = "stoprer";
inline constexpr std::string_view kSearchCommand = "stoprea";
inline constexpr std::string_view kSearchSerial = "KORVID_Q7Y00000";
inline constexpr std::string_view kWriteDoneFlag = "writedone";  // VLManager: a Q7Y took its block
inline constexpr std::string_view kReadDoneFlag = "readdone";    // VLManager: a Q7Y answer is stored
inline constexpr std::string_view kQ7yReadFile = "read";         // VLManager: a Q7Y was asked (its address)
// VLManager/Messages: the only folder whose WAV files may be played into QT4 lines.
inline constexpr std::string_view kLineMessageFolder = "Messages";

// Device files.
inline constexpr std::string_view kDeviceFileQt = "QT";
inline constexpr std::string_view kDeviceFileQb = "QB";
inline constexpr std::string_view kDeviceFileQc = "QC";
inline constexpr std::string_view kDeviceFileQms = "QMS";

// Exchange files named by a prefix and more (serial, line, counter); see their codecs.
inline constexpr std::string_view kNumberFilePrefix = "numberqt";
inline constexpr std::string_view kRingingFilePrefix = "iumberqt";
inline constexpr std::string_view kLineFreeFilePrefix = "mumberqt";
inline constexpr std::string_view kDchFilePrefix = "dch";
inline constexpr std::string_view kHeartbeatPrefix = "mon";  // + serial, in the VLManager folder
inline constexpr std::string_view kIpCallFilePrefix = "ipcalldatas";
inline constexpr std::string_view kMskFilePrefix = "1";
inline constexpr std::string_view kCallDataPrefix = "calldata";
inline constexpr std::string_view kStateDataPrefix = "statedata";
inline constexpr std::string_view kDeleteDataPrefix = "deletedata";
inline constexpr std::string_view kChangeDataPrefix = "changedata";
inline constexpr std::string_view kChangeOutDataPrefix = "changeoutdata";
inline constexpr std::string_view kChangeInDataPrefix = "changeindata";

// Named locks shared between programs.
inline constexpr std::string_view kDeviceLock = "qnkql616956";
inline constexpr std::string_view kUpdateDevicesLock = "mutexupdev";
inline constexpr std::string_view kStoreLock = "mutexconv";
inline constexpr std::string_view kNoticeLock = "muaddtofile";
inline constexpr std::string_view kManagerNumbersLock = "mutexgetnum";
inline constexpr std::string_view kLauncherInstanceLock = "mutexvllaun";
inline constexpr std::string_view kConsoleInstanceLock = "mutexvlconsole";

// Registry.
inline constexpr std::string_view kRegistryRoot = "SOFTWARE\\Vocalon4";
inline constexpr std::string_view kSettingsKeyValue = "SettingsKey";  // in kRegistryRoot
inline constexpr std::string_view kConsoleRegistryKey = "SOFTWARE\\Vocalon4\\VLConsole";
inline constexpr std::string_view kConsoleTempDataValue = "TempData";  // in kConsoleRegistryKey
inline constexpr std::string_view kServiceRegistryKey = "SOFTWARE\\Vocalon4\\VLService";
inline constexpr std::string_view kStartWithConsoleValue = "startwithconsole";  // in kServiceRegistryKey
inline constexpr std::string_view kTreyValue = "trey";                          // in kServiceRegistryKey
// The telephony monitor's provider ("replay") and the script it replays, read at its start.
inline constexpr std::string_view kCtiRegistryKey = "SOFTWARE\\Vocalon4\\VLCti";
inline constexpr std::string_view kCtiProviderValue = "provider";  // in kCtiRegistryKey
inline constexpr std::string_view kCtiScriptValue = "script";      // in kCtiRegistryKey
// The launcher's start at logon: "<root>/VLService/VLLauncher /avto" while automatic start is on.
inline constexpr std::string_view kRunRegistryKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kLauncherRunValue = "vocalonlauncher";  // in kRunRegistryKey
inline constexpr std::string_view kLauncherAutoStartArg = "/avto";

// The console's downloads for listening: one file reused, and numbered files for open-with.
inline constexpr std::string_view kListenFile = "rec.wav";
inline constexpr std::string_view kOpenWithPrefix = "rec";  // rec<N>.wav
inline constexpr std::string_view kConsoleTempPrefix = "vlconsole.";  // private temp folder

// Where named locks and the registry live; the environment entries override them (tests).
inline constexpr std::string_view kLockFolder = "locks";  // below the install root
inline constexpr const char* kLockFolderEnv = "VOCALON_LOCK_DIR";
inline constexpr std::string_view kRegistryFile = "/etc/vocalon4/registry.ini";
inline constexpr const char* kRegistryFileEnv = "VOCALON_REGISTRY";

// The console's TCP ports (requests to the server, pushes to the console); the environment
// entries override them so tests run on free ports.
inline constexpr unsigned kServerPort = 5517;
inline constexpr unsigned kPushPort = 5518;
inline constexpr const char* kServerPortEnv = "VOCALON_SERVER_PORT";
inline constexpr const char* kPushPortEnv = "VOCALON_PUSH_PORT";

// The QT4 voice datagrams: from this UDP port of the service to the device's port; the
// environment entries override them (tests).
inline constexpr unsigned kQt4VoicePort = 5521;
inline constexpr unsigned kQt4DevicePort = 5522;
inline constexpr const char* kQt4VoicePortEnv = "VOCALON_QT4_VOICE_PORT";
inline constexpr const char* kQt4DevicePortEnv = "VOCALON_QT4_DEVICE_PORT";

// The console's own files, in the folder Vocalon of the user's data folder.
inline constexpr std::string_view kConsoleDataFolder = "Vocalon";
inline constexpr std::string_view kConsoleUserFile = "user";
inline constexpr std::string_view kConsoleHostFile = "host";
inline constexpr std::string_view kConsoleLanguageFile = "conlan";

// Environment entry naming the folder of the emulated USB bus (tests, demonstrations).
inline constexpr std::string_view kUsbEmulatorEnv = "VOCALON_USB_EMULATOR";

// The recording service as the service control sees it: the systemd unit, the account it
// runs as, and the supervisor's files (in $VOCALON_SERVICE_DIR or the root's "run" folder).
inline constexpr std::string_view kServiceName = "VLService";
inline constexpr std::string_view kServiceUnit = "VLService.service";
inline constexpr std::string_view kServiceAccount = "vocalon";
inline constexpr std::string_view kServiceStateFolder = "run";
inline constexpr std::string_view kServiceStateFile = "VLService.state";
inline constexpr std::string_view kServicePidFile = "VLService.pid";
inline constexpr std::string_view kServiceLockFile = "VLService.lock";
inline constexpr std::string_view kServicePendingFile = "VLService.pending";
inline constexpr std::string_view kServiceOutputFile = "VLService.out";

// A Windows program name as the system's files and messages give it ("VLHttp.exe"),
// reduced to the name of our executable ("VLHttp").
inline std::string ProgramName(std::string_view windowsName) {
  constexpr std::string_view exe = ".exe";
  if (windowsName.size() >= exe.size()) {
    std::string_view tail = windowsName.substr(windowsName.size() - exe.size());
    bool match = true;
    for (size_t i = 0; i < exe.size(); ++i)
      if ((tail[i] | 0x20) != exe[i]) match = false;
    if (match) windowsName.remove_suffix(exe.size());
  }
  return std::string(windowsName);
}

}  // namespace vl::names
