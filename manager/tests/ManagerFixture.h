// A temporary install root with VLManager in it, and the files the recording service would
// leave: device files, number files, recordings in progress renamed to finished.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/CallsSchema.h"
#include "common/DeviceFile.h"
#include "common/IpCallRecord.h"
#include "common/NumberFile.h"
#include "common/SettingsFile.h"
#include "common/ShippedDeviceFiles.h"
#include "common/WavHeader.h"
#include "common/platform/ExchangeFile.h"
#include "manager/CallDatabase.h"
#include "tests/support/InstallRoot.h"

extern char** environ;

namespace vl::test {

namespace fs = std::filesystem;

inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

struct CallsRow {
  std::string co, date, time, length, ext;
  int iext = 0;
  std::string number, callerId, comment;
  int notAutoDel = 0;
};

inline std::vector<CallsRow> ReadCalls(const std::string& dbPath) {
  std::vector<CallsRow> rows;
  sqlite3* raw = nullptr;
  sqlite3_open_v2(dbPath.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  SqliteDb db(raw);
  if (!db) return rows;
  sqlite3_busy_timeout(db.get(), 5000);
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db.get(),
                         "SELECT CO, \"DATE\", \"TIME\", LENGTH, EXT, IEXT, NUMBER, CALLERID, COMMENT, NOTAUTODEL"
                         " FROM calls ORDER BY rowid",
                         -1, &s, nullptr) != SQLITE_OK)
    return rows;
  auto text = [&](int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
  };
  while (sqlite3_step(s) == SQLITE_ROW)
    rows.push_back({text(0), text(1), text(2), text(3), text(4), sqlite3_column_int(s, 5), text(6), text(7), text(8),
                    sqlite3_column_int(s, 9)});
  sqlite3_finalize(s);
  return rows;
}

struct SettingsChoice {
  std::string storageFolder = {};
  int minCallSeconds = 1;
  int syncMode = 0;
  bool databaseMode = true;
  std::string databaseFolder = {};
  int recordFilterMode = 0;
  std::string exceptNumbers = {};
  std::optional<WaveFormat> qtFormat = {};  // none: PCM as recorded
  std::string winTariffFolder = {};
  bool separateTransferFiles = false;
  bool ctiLogging = false;
  int keepDays = 0;
  int folderLimitPercent = 100;
};

class ManagerRoot {
 public:
  ManagerRoot() {
    program_ = root_.InstallProgram("VLManager", "VLManager");
    storage_ = root_.Path() / "store";
    fs::create_directories(storage_);
  }
  ~ManagerRoot() { Kill(SIGKILL); }

  InstallRoot& Root() { return root_; }
  fs::path TempData() const { return root_.TempDataDir(); }
  fs::path Storage() const { return storage_; }
  std::string Db() const { return (root_.ManagerDir() / "Records.db").string(); }

  void WriteSettings(SettingsChoice c) {
    UsersAndSettingsFile f;
    f.Users.push_back({"admin", "", "", "", true, true, true, true});
    f.StorageFolder = c.storageFolder.empty() ? storage_.string() : c.storageFolder;
    f.MinCallSeconds = c.minCallSeconds;
    f.SyncMode = c.syncMode;
    f.RecordFilterMode = c.recordFilterMode;
    f.ExceptNumbers = c.exceptNumbers;
    f.DatabaseMode = c.databaseMode;
    if (c.qtFormat) f.QtFileFormat = *c.qtFormat;
    f.WinTariffFolder = c.winTariffFolder;
    f.SeparateTransferFiles = c.separateTransferFiles;
    f.CtiLogging = c.ctiLogging;
    f.KeepDays = c.keepDays;
    f.FolderLimitPercent = c.folderLimitPercent;
    f.DatabaseFolder = c.databaseFolder.empty() ? root_.ManagerDir().string() : c.databaseFolder;
    ASSERT_FALSE(WriteExchangeFile(root_.ManagerDir() / "data", EncodeSettingsFile(f, kDefaultSettingsKey)));
  }

  // One device in its family's file, its lines named as given.
  void WriteDevice(DeviceFileKind kind, const std::string& serial, const std::vector<std::string>& lines) {
    std::vector<std::uint8_t> file = ShippedDeviceFile(kind);
    std::string s = EncodeSerialField(serial);
    std::copy(s.begin(), s.end(), file.begin() + kSerialOffset);
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string n = EncodeLineNameField(lines[i]);
      std::copy(n.begin(), n.end(), file.begin() + static_cast<long>(*LineNameOffset(kind, i)));
    }
    root_.WriteFile("VLManager/" + std::string(LayoutOf(kind).name), std::string(file.begin(), file.end()));
  }

  // A finished recording: written as '3...' and renamed to '0...'. Returns the final name.
  std::string Record(const std::string& start, const std::string& serial, const std::string& line,
                     std::string body, std::string_view header, bool rename = true) {
    std::string name = start + " " + serial + " - " + line + ".wav";
    fs::path inProgress = TempData() / ("3" + name);
    {
      FILE* f = fopen(inProgress.c_str(), "wb");
      fwrite(header.data(), 1, header.size(), f);
      fwrite(body.data(), 1, body.size(), f);
      fclose(f);
    }
    if (rename) fs::rename(inProgress, TempData() / ("0" + name));
    return "0" + name;
  }
  std::string RecordQt(const std::string& start, const std::string& serial, const std::string& line, size_t audio,
                       bool rename = true) {
    auto h = BuildPcmHeader(static_cast<std::uint32_t>(audio));
    return Record(start, serial, line, std::string(audio, '\x80'), std::string_view(reinterpret_cast<char*>(h.data()), h.size()),
                  rename);
  }

  void Start() {
    ASSERT_EQ(pid_, 0);
    std::string path = program_.string();
    char* argv[] = {path.data(), nullptr};
    ASSERT_EQ(posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ), 0);
  }
  // SIGTERM: ends in order. Returns the exit status.
  int Stop() {
    if (!pid_) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return status;
  }
  void Kill(int signal) {
    if (!pid_) return;
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

  std::string Log() const { return ReadAll(root_.ManagerDir() / "VLManager.log"); }

  std::vector<fs::path> Stored() const { return StoredIn(storage_); }
  // The files under <storage>/VoiceData, '.' names included.
  static std::vector<fs::path> StoredIn(const fs::path& storage) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(storage / "VoiceData", ec))
      if (e.is_regular_file()) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Every recording taken in and its intake closed, with this many rows in all.
  bool Settled(size_t rows) const {
    std::error_code ec;
    fs::path journals = TempData() / ".intake";
    return ReadCalls(Db()).size() == rows && TempDataFiles('0').empty() &&
           (!fs::exists(journals, ec) || fs::is_empty(journals, ec));
  }
  std::vector<std::string> TempDataFiles(char first) const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(TempData()))
      if (e.is_regular_file() && e.path().filename().string()[0] == first) out.push_back(e.path().filename());
    return out;
  }

 private:
  InstallRoot root_;
  fs::path program_;
  fs::path storage_;
  pid_t pid_ = 0;
};

}  // namespace vl::test
