// The users-and-settings file `data` of the VLManager folder: a counted list of users
// followed by the general settings and the two storage formats. Little-endian, no header;
// every text is an int32 byte count and that many CP1251 bytes scrambled with the
// settings key (the counts are not scrambled).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/FormatResult.h"
#include "common/SettingsScramble.h"
#include "common/WaveFormat.h"

namespace vl {

struct UserData {
  std::string UserName;
  std::string Password;  // a crypt(3) hash, or an older file's clear password
  std::string AllowedLines;
  std::string Description;
  bool Active = false;
  bool OnlineListening = false;
  bool ChangeSettings = false;
  bool DeleteRecords = false;

  friend bool operator==(const UserData&, const UserData&) = default;
};

// The whole file. The first user is the administrator.
struct UsersAndSettingsFile {
  std::vector<UserData> Users;
  std::string StorageFolder;
  std::int32_t MinCallSeconds = 0;
  std::int32_t SyncMode = 0;
  std::string WinTariffFolder;
  std::int32_t RecordFilterMode = 0;
  std::string ExceptNumbers;
  std::string OnlyNumbers;
  // As read: a format no codec offers any more is written back unchanged.
  WaveFormat QtFileFormat = QtRecordingFormat();
  WaveFormat OtherFileFormat = OtherRecordingFormat();
  std::int32_t KeepDays = 0;
  std::int32_t FolderLimitPercent = 100;
  bool SeparateTransferFiles = false;
  std::string HiddenExtensions;
  bool CtiLogging = false;
  bool DatabaseMode = false;
  std::string DatabaseFolder;

  friend bool operator==(const UsersAndSettingsFile&, const UsersAndSettingsFile&) = default;
};

// Larger files are refused unread: the real ones hold a few kilobytes.
inline constexpr std::size_t kMaxSettingsFileSize = 16 * 1024 * 1024;

// The whole file, or an error naming the first field that is short, negative or larger
// than what remains; trailing bytes are refused too. A text is cut at its first NUL.
FormatResult<UsersAndSettingsFile> DecodeSettingsFile(std::string_view bytes,
                                                      const SettingsKey& key);

// The file's bytes. Passwords are written as held (see SaveSettingsFile); rights and
// flags as bytes 0 or 1.
std::string EncodeSettingsFile(const UsersAndSettingsFile& file, const SettingsKey& key);

// Only `SyncMode`, as the recording service reads it: the users and the storage folder
// are skipped by their counts, unscrambled; nothing behind `SyncMode` is looked at.
FormatResult<std::int32_t> DecodeSyncMode(std::string_view bytes);

FormatResult<UsersAndSettingsFile> LoadSettingsFile(const std::string& path,
                                                    const SettingsKey& key);

// Hashes every non-empty clear password, then writes the file by temporary name and
// rename, mode 0600. On success file holds the hashes that were written; on failure it
// is unchanged and the old file stays. The storage formats are written as held: the
// server saves through audio::SaveMatchedSettingsFile, which first matches them against
// the format catalogue.
FormatResult<void> SaveSettingsFile(const std::string& path, UsersAndSettingsFile& file,
                                    const SettingsKey& key);

}  // namespace vl
