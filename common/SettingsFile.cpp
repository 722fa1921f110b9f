#include "common/SettingsFile.h"

#include <limits>

#include "common/ByteCoding.h"
#include "common/Password.h"
#include "common/SmallFile.h"
#include "common/platform/ExchangeFile.h"

namespace vl {
namespace {

// The smallest a user record can be: four empty texts and four right bytes.
constexpr std::size_t kMinUserSize = 4 * 4 + 4;

class Decoder {
 public:
  Decoder(std::string_view bytes, const SettingsKey* key) : in_(bytes), key_(key) {}

  bool Int32(const char* field, std::int32_t& out) {
    std::size_t at = in_.Offset();
    if (!in_.Le32(out)) return Fail(field, at, "ends before it");
    return true;
  }

  bool Flag(const char* field, bool& out) {
    std::size_t at = in_.Offset();
    std::uint8_t b = 0;
    if (!in_.U8(b)) return Fail(field, at, "ends before it");
    out = b != 0;
    return true;
  }

  // A counted text; with no key the bytes are only skipped.
  bool Text(const char* field, std::string* out) {
    std::size_t at = in_.Offset();
    std::int32_t n = 0;
    if (!in_.Le32(n)) return Fail(field, at, "ends before its count");
    if (n < 0) return Fail(field, at, "has a negative count " + std::to_string(n));
    std::string_view raw;
    if (!in_.Bytes(static_cast<std::size_t>(n), raw))
      return Fail(field, at, "has a count " + std::to_string(n) + " but only " +
                                 std::to_string(in_.Remaining()) + " bytes remain");
    if (out) {
      *out = ScrambleSettingsText(raw, *key_);
      std::string::size_type nul = out->find('\0');
      if (nul != std::string::npos) out->resize(nul);
    }
    return true;
  }

  // ExtraSize, then the 18-byte header and that many codec bytes (the header's own count
  // is kept apart).
  bool Format(const char* field, WaveFormat& out) {
    std::size_t at = in_.Offset();
    std::int32_t extra = 0;
    if (!in_.Le32(extra)) return Fail(field, at, "ends before its ExtraSize");
    if (extra < 0) return Fail(field, at, "has a negative ExtraSize " + std::to_string(extra));
    std::size_t size = kWaveFormatHeaderSize + static_cast<std::size_t>(extra);
    std::span<const std::uint8_t> raw;
    if (!in_.Bytes(size, raw))
      return Fail(field, at, "needs " + std::to_string(size) + " bytes but only " +
                                 std::to_string(in_.Remaining()) + " remain");
    out = *WaveFormatFromParts(raw.first(kWaveFormatHeaderSize), raw.subspan(kWaveFormatHeaderSize));
    return true;
  }

  bool UserCount(std::int32_t& count) {
    std::size_t at = in_.Offset();
    if (!Int32("UserCount", count)) return false;
    if (count < 0) return Fail("UserCount", at, "is negative: " + std::to_string(count));
    if (static_cast<std::size_t>(count) > in_.Remaining() / kMinUserSize)
      return Fail("UserCount", at,
                  std::to_string(count) + " users cannot fit in the " +
                      std::to_string(in_.Remaining()) + " bytes that remain");
    return true;
  }

  bool User(UserData* user) {
    return Text("UserName", user ? &user->UserName : nullptr) &&
           Text("Password", user ? &user->Password : nullptr) &&
           Text("AllowedLines", user ? &user->AllowedLines : nullptr) &&
           Text("Description", user ? &user->Description : nullptr) &&
           SkipOrFlag("Active", user ? &user->Active : nullptr) &&
           SkipOrFlag("OnlineListening", user ? &user->OnlineListening : nullptr) &&
           SkipOrFlag("ChangeSettings", user ? &user->ChangeSettings : nullptr) &&
           SkipOrFlag("DeleteRecords", user ? &user->DeleteRecords : nullptr);
  }

  bool End() {
    if (in_.AtEnd()) return true;
    return Fail("end of file", in_.Offset(),
                "is followed by " + std::to_string(in_.Remaining()) + " unexpected bytes");
  }

  FormatError Error() const { return FormatError{error_}; }

 private:
  bool SkipOrFlag(const char* field, bool* out) {
    bool ignored = false;
    return Flag(field, out ? *out : ignored);
  }

  bool Fail(const char* field, std::size_t at, const std::string& why) {
    error_ = std::string("settings file: ") + field + " at offset " + std::to_string(at) +
             " " + why;
    return false;
  }

  ByteReader in_;
  const SettingsKey* key_;
  std::string error_;
};

void PutInt32(std::string& out, std::int32_t v) { PutLe32(out, static_cast<std::uint32_t>(v)); }

void PutText(std::string& out, std::string_view text, const SettingsKey& key) {
  PutInt32(out, static_cast<std::int32_t>(text.size()));
  out += ScrambleSettingsText(text, key);
}

void PutFlag(std::string& out, bool v) { out += static_cast<char>(v ? 1 : 0); }

void PutFormat(std::string& out, const WaveFormat& format) {
  PutInt32(out, static_cast<std::int32_t>(format.extra.size()));
  const std::vector<std::uint8_t> bytes = SerializeWaveFormat(format);
  out.append(bytes.begin(), bytes.end());
}

}  // namespace

FormatResult<UsersAndSettingsFile> DecodeSettingsFile(std::string_view bytes,
                                                      const SettingsKey& key) {
  Decoder in(bytes, &key);
  UsersAndSettingsFile f;
  std::int32_t count = 0;
  if (!in.UserCount(count)) return in.Error();
  f.Users.resize(static_cast<std::size_t>(count));
  for (UserData& user : f.Users)
    if (!in.User(&user)) return in.Error();
  bool ok = in.Text("StorageFolder", &f.StorageFolder) &&
            in.Int32("MinCallSeconds", f.MinCallSeconds) &&
            in.Int32("SyncMode", f.SyncMode) &&
            in.Text("WinTariffFolder", &f.WinTariffFolder) &&
            in.Int32("RecordFilterMode", f.RecordFilterMode) &&
            in.Text("ExceptNumbers", &f.ExceptNumbers) &&
            in.Text("OnlyNumbers", &f.OnlyNumbers) &&
            in.Format("QtFileFormat", f.QtFileFormat) &&
            in.Format("OtherFileFormat", f.OtherFileFormat) &&
            in.Int32("KeepDays", f.KeepDays) &&
            in.Int32("FolderLimitPercent", f.FolderLimitPercent) &&
            in.Flag("SeparateTransferFiles", f.SeparateTransferFiles) &&
            in.Text("HiddenExtensions", &f.HiddenExtensions) &&
            in.Flag("CtiLogging", f.CtiLogging) && in.Flag("DatabaseMode", f.DatabaseMode) &&
            in.Text("DatabaseFolder", &f.DatabaseFolder) && in.End();
  if (!ok) return in.Error();
  return f;
}

std::string EncodeSettingsFile(const UsersAndSettingsFile& f, const SettingsKey& key) {
  std::string out;
  PutInt32(out, static_cast<std::int32_t>(f.Users.size()));
  for (const UserData& u : f.Users) {
    PutText(out, u.UserName, key);
    PutText(out, u.Password, key);
    PutText(out, u.AllowedLines, key);
    PutText(out, u.Description, key);
    PutFlag(out, u.Active);
    PutFlag(out, u.OnlineListening);
    PutFlag(out, u.ChangeSettings);
    PutFlag(out, u.DeleteRecords);
  }
  PutText(out, f.StorageFolder, key);
  PutInt32(out, f.MinCallSeconds);
  PutInt32(out, f.SyncMode);
  PutText(out, f.WinTariffFolder, key);
  PutInt32(out, f.RecordFilterMode);
  PutText(out, f.ExceptNumbers, key);
  PutText(out, f.OnlyNumbers, key);
  PutFormat(out, f.QtFileFormat);
  PutFormat(out, f.OtherFileFormat);
  PutInt32(out, f.KeepDays);
  PutInt32(out, f.FolderLimitPercent);
  PutFlag(out, f.SeparateTransferFiles);
  PutText(out, f.HiddenExtensions, key);
  PutFlag(out, f.CtiLogging);
  PutFlag(out, f.DatabaseMode);
  PutText(out, f.DatabaseFolder, key);
  return out;
}

FormatResult<std::int32_t> DecodeSyncMode(std::string_view bytes) {
  Decoder in(bytes, nullptr);
  std::int32_t count = 0;
  if (!in.UserCount(count)) return in.Error();
  for (std::int32_t i = 0; i < count; ++i)
    if (!in.User(nullptr)) return in.Error();
  std::int32_t minCallSeconds = 0;
  std::int32_t syncMode = 0;
  if (!in.Text("StorageFolder", nullptr) || !in.Int32("MinCallSeconds", minCallSeconds) ||
      !in.Int32("SyncMode", syncMode))
    return in.Error();
  return syncMode;
}

FormatResult<UsersAndSettingsFile> LoadSettingsFile(const std::string& path,
                                                    const SettingsKey& key) {
  FormatResult<std::string> bytes = ReadSmallFile(path, kMaxSettingsFileSize);
  if (!bytes) return FormatError{bytes.error()};
  FormatResult<UsersAndSettingsFile> file = DecodeSettingsFile(*bytes, key);
  if (!file) return FormatError{path + ": " + file.error()};
  return file;
}

FormatResult<void> SaveSettingsFile(const std::string& path, UsersAndSettingsFile& file,
                                    const SettingsKey& key) {
  UsersAndSettingsFile hashed = file;
  for (UserData& user : hashed.Users) {
    if (user.Password.empty() || IsPasswordHash(user.Password)) continue;
    std::optional<std::string> hash = HashPassword(user.Password);
    if (!hash) return FormatError{"cannot hash the password of user " + user.UserName};
    user.Password = std::move(*hash);
  }
  if (std::error_code ec = WriteExchangeFile(path, EncodeSettingsFile(hashed, key), kPrivateFile))
    return FormatError{"cannot write " + path + ": " + ec.message()};
  file = std::move(hashed);
  return {};
}

}  // namespace vl
