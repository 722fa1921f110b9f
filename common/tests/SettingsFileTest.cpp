#include "common/SettingsFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "common/Password.h"
#include "tests/support/TempDir.h"

namespace vl {
namespace {

using namespace std::string_literals;

std::string Hex(std::string_view hex) {
  std::string out;
  int pending = -1;
  for (char c : hex) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (v < 0) continue;
    if (pending < 0) {
      pending = v;
    } else {
      out += static_cast<char>(pending << 4 | v);
      pending = -1;
    }
  }
  return out;
}

// One user "Administrator" with an empty password, as the installer seeds it (folders
// shortened), written out field by field with the default key.
const std::string kSeedFile = Hex(
    "01 00 00 00"                                         // UserCount 1
    "0d 00 00 00 69 a7 29 f6 9e 14 0f c5 41 03 e1 c2 34"  // "Administrator", scrambled
    "00 00 00 00"                                         // Password: empty, no bytes
    "00 00 00 00"                                         // AllowedLines
    "00 00 00 00"                                         // Description
    "01 00 00 00"                                         // Active, Online, Change, Delete
    "05 00 00 00 6b f9 18 c9 bc"                          // StorageFolder "C:\VL"
    "0a 00 00 00"                                         // MinCallSeconds 10
    "00 00 00 00"                                         // SyncMode 0
    "00 00 00 00"                                         // WinTariffFolder ""
    "00 00 00 00"                                         // RecordFilterMode 0
    "01 00 00 00 13"                                      // ExceptNumbers ";"
    "01 00 00 00 13"                                      // OnlyNumbers ";"
    "00 00 00 00 0100 0100 401f0000 401f0000 0100 0800 0000"  // QtFileFormat PCM
    "00 00 00 00 0600 0200 401f0000 803e0000 0200 0800 0000"  // OtherFileFormat A-law
    "00 00 00 00"                                         // KeepDays 0
    "64 00 00 00"                                         // FolderLimitPercent 100
    "00"                                                  // SeparateTransferFiles
    "00 00 00 00"                                         // HiddenExtensions ""
    "01 01"                                               // CtiLogging, DatabaseMode
    "05 00 00 00 6b f9 18 c9 bc");                        // DatabaseFolder "C:\VL"

// Offsets in kSeedFile: the user record is 4 + 13 + 3 * 4 + 4 = 33 bytes.
constexpr std::size_t kSeedAfterSync = 4 + 33 + 9 + 4 + 4;
constexpr std::size_t kSeedQtOffset = kSeedAfterSync + 4 + 4 + 5 + 5;

UsersAndSettingsFile SeedModel() {
  UsersAndSettingsFile f;
  UserData admin;
  admin.UserName = "Administrator";
  admin.Active = true;
  f.Users.push_back(admin);
  f.StorageFolder = "C:\\VL";
  f.MinCallSeconds = 10;
  f.ExceptNumbers = ";";
  f.OnlyNumbers = ";";
  f.FolderLimitPercent = 100;
  f.CtiLogging = true;
  f.DatabaseMode = true;
  f.DatabaseFolder = "C:\\VL";
  return f;
}

// Every field set to something other than its default, formats with codec bytes.
UsersAndSettingsFile FullModel() {
  UsersAndSettingsFile f;
  f.Users = {
      {"Administrator", "$y$j9T$abc$def", "", "", true, true, true, true},
      {"\xCE\xEF\xE5\xF0\xE0\xF2\xEE\xF0", "secret", "101-103;205", "desk 2", true, false,
       true, false},
      {"abcdefghijklmnopqrstuvwxyz", "", "1", "long name", false, true, false, true},
  };
  f.StorageFolder = "/srv/vocalon";
  f.MinCallSeconds = -3;
  f.SyncMode = 3;
  f.WinTariffFolder = "C:\\Program Files\\WinTariff32\\Calls";
  f.RecordFilterMode = 1;
  f.ExceptNumbers = "100 200";
  f.OnlyNumbers = "001-012";
  f.QtFileFormat = {0x31, 1, 8000, 1625, 65, 0, {0x40, 0x01}};
  f.OtherFileFormat = {0x55, 1, 8000, 1000, 1, 0, std::vector<std::uint8_t>(12, 7)};
  f.KeepDays = 30;
  f.FolderLimitPercent = 80;
  f.SeparateTransferFiles = true;
  f.HiddenExtensions = "300-399";
  f.CtiLogging = true;
  f.DatabaseMode = false;
  f.DatabaseFolder = "/srv/db";
  return f;
}

TEST(SettingsFile, EncodesSeedAsWrittenByHand) {
  EXPECT_EQ(EncodeSettingsFile(SeedModel(), kDefaultSettingsKey), kSeedFile);
}

TEST(SettingsFile, DecodesSeedWrittenByHand) {
  auto f = DecodeSettingsFile(kSeedFile, kDefaultSettingsKey);
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(*f, SeedModel());
  EXPECT_EQ(f->QtFileFormat, QtRecordingFormat());
  EXPECT_EQ(f->OtherFileFormat, OtherRecordingFormat());
}

TEST(SettingsFile, RoundTripsEveryField) {
  std::string bytes = EncodeSettingsFile(FullModel(), kDefaultSettingsKey);
  auto f = DecodeSettingsFile(bytes, kDefaultSettingsKey);
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(*f, FullModel());
  EXPECT_EQ(EncodeSettingsFile(*f, kDefaultSettingsKey), bytes);
  EXPECT_EQ(f->QtFileFormat.extra, (std::vector<std::uint8_t>{0x40, 0x01}));
  EXPECT_EQ(f->OtherFileFormat.extra.size(), 12u);
}

TEST(SettingsFile, KeyIsAParameter) {
  SettingsKey other{};
  other.fill(0x5A);
  std::string bytes = EncodeSettingsFile(FullModel(), other);
  EXPECT_NE(bytes, EncodeSettingsFile(FullModel(), kDefaultSettingsKey));
  auto f = DecodeSettingsFile(bytes, other);
  ASSERT_TRUE(f);
  EXPECT_EQ(*f, FullModel());
  auto wrong = DecodeSettingsFile(bytes, kDefaultSettingsKey);
  ASSERT_TRUE(wrong);  // layout intact, texts garbled
  EXPECT_NE(wrong->Users[0].UserName, "Administrator");
}

TEST(SettingsFile, FormatBlockKeepsHeaderCountApartFromExtraSize) {
  // An ACM block whose header says 2 codec bytes while ExtraSize carries 4: kept as held.
  std::string bytes = kSeedFile;
  bytes.replace(kSeedQtOffset, 22, Hex("04000000 3100 0100 401f0000 59060000 4100 0000 0200") + "wxyz");
  auto f = DecodeSettingsFile(bytes, kDefaultSettingsKey);
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(f->QtFileFormat.HeaderExtraSize(), 2);
  EXPECT_EQ(f->QtFileFormat.extra, (std::vector<std::uint8_t>{'w', 'x', 'y', 'z'}));
  EXPECT_EQ(EncodeSettingsFile(*f, kDefaultSettingsKey), bytes);
}

TEST(SettingsFile, TextIsCutAtNulAfterUnscrambling) {
  std::string bytes = kSeedFile;
  bytes[4 + 4 + 5] ^= 'i';  // "Admin" + NUL + "strator"
  auto f = DecodeSettingsFile(bytes, kDefaultSettingsKey);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Users[0].UserName, "Admin");
}

TEST(SettingsFile, ZeroUsersIsValid) {
  UsersAndSettingsFile model = FullModel();
  model.Users.clear();
  std::string bytes = EncodeSettingsFile(model, kDefaultSettingsKey);
  auto f = DecodeSettingsFile(bytes, kDefaultSettingsKey);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->Users.empty());
  auto sync = DecodeSyncMode(bytes);
  ASSERT_TRUE(sync) << sync.error();
  EXPECT_EQ(*sync, 3);
}

TEST(SettingsFile, SyncModeSkipsUsersAndFolderWhateverTheKey) {
  std::string bytes = EncodeSettingsFile(FullModel(), SettingsKey{});
  auto sync = DecodeSyncMode(bytes);
  ASSERT_TRUE(sync) << sync.error();
  EXPECT_EQ(*sync, 3);
  // Nothing behind SyncMode is needed.
  UsersAndSettingsFile seed = SeedModel();
  seed.SyncMode = 2;
  std::string seedBytes = EncodeSettingsFile(seed, kDefaultSettingsKey);
  auto prefix = DecodeSyncMode(seedBytes.substr(0, kSeedAfterSync));
  ASSERT_TRUE(prefix);
  EXPECT_EQ(*prefix, 2);
  EXPECT_FALSE(DecodeSyncMode(seedBytes.substr(0, kSeedAfterSync - 1)));
}

TEST(SettingsFile, EveryTruncationIsRefused) {
  std::string bytes = EncodeSettingsFile(FullModel(), kDefaultSettingsKey);
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    auto f = DecodeSettingsFile(std::string_view(bytes).substr(0, n), kDefaultSettingsKey);
    EXPECT_FALSE(f) << "accepted " << n << " of " << bytes.size() << " bytes";
  }
}

TEST(SettingsFile, LyingCountsAndTrailingBytesAreRefused) {
  struct Case {
    const char* what;
    std::size_t offset;
    std::string replacement;
    const char* field;
  } cases[] = {
      {"negative user count", 0, Hex("ffffffff"), "UserCount"},
      {"user count beyond the file", 0, Hex("ffffff7f"), "UserCount"},
      {"two users where one is", 0, Hex("02000000"), ""},
      {"name longer than the file", 4, Hex("ffffff7f"), "UserName"},
      {"negative name length", 4, Hex("feffffff"), "UserName"},
      {"negative ExtraSize", kSeedQtOffset, Hex("ffffffff"),
       "QtFileFormat"},
      {"huge ExtraSize", kSeedQtOffset, Hex("00000001"),
       "QtFileFormat"},
  };
  for (const auto& c : cases) {
    std::string bytes = kSeedFile;
    bytes.replace(c.offset, c.replacement.size(), c.replacement);
    auto f = DecodeSettingsFile(bytes, kDefaultSettingsKey);
    ASSERT_FALSE(f) << c.what;
    EXPECT_NE(f.error().find(c.field), std::string::npos) << c.what << ": " << f.error();
  }
  auto trailing = DecodeSettingsFile(kSeedFile + "x", kDefaultSettingsKey);
  ASSERT_FALSE(trailing);
  EXPECT_NE(trailing.error().find("1 unexpected"), std::string::npos);
}

class SettingsFileOnDisk : public ::testing::Test {
 protected:
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  test::TempDir dir_;
};

TEST_F(SettingsFileOnDisk, SaveWritesPrivateFileAndLeavesNoTemporary) {
  std::string path = dir_ / "data";
  Write(path, "old");
  UsersAndSettingsFile f = SeedModel();
  ASSERT_TRUE(SaveSettingsFile(path, f, kDefaultSettingsKey));
  EXPECT_EQ(Read(path), kSeedFile);  // empty password stays empty
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"data"});
  auto loaded = LoadSettingsFile(path, kDefaultSettingsKey);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, SeedModel());
}

TEST_F(SettingsFileOnDisk, OlderClearPasswordsAreHashedAndNothingElseChanges) {
  UsersAndSettingsFile old = FullModel();
  old.Users[0].Password = "admin";
  std::string path = dir_ / "data";
  Write(path, EncodeSettingsFile(old, kDefaultSettingsKey));

  auto loaded = LoadSettingsFile(path, kDefaultSettingsKey);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(VerifyPassword(loaded->Users[0].Password, "admin"));
  UsersAndSettingsFile held = *loaded;
  ASSERT_TRUE(SaveSettingsFile(path, held, kDefaultSettingsKey));

  auto saved = LoadSettingsFile(path, kDefaultSettingsKey);
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, held);  // the held copy now holds what was written
  for (std::size_t i = 0; i < old.Users.size(); ++i) {
    const std::string& before = old.Users[i].Password;
    const std::string& after = saved->Users[i].Password;
    if (before.empty() || IsPasswordHash(before)) {
      EXPECT_EQ(after, before) << i;
    } else {
      EXPECT_TRUE(IsPasswordHash(after)) << i;
      EXPECT_TRUE(VerifyPassword(after, before)) << i;
      EXPECT_FALSE(VerifyPassword(after, before + "x")) << i;
    }
  }
  UsersAndSettingsFile rest = *saved;
  for (std::size_t i = 0; i < rest.Users.size(); ++i) rest.Users[i].Password = old.Users[i].Password;
  EXPECT_EQ(rest, old);

  // A second save hashes nothing again: the bytes stay.
  std::string once = Read(path);
  ASSERT_TRUE(SaveSettingsFile(path, held, kDefaultSettingsKey));
  EXPECT_EQ(Read(path), once);
}

TEST_F(SettingsFileOnDisk, FailedSaveKeepsOldFileAndHeldPasswords) {
  UsersAndSettingsFile f = FullModel();
  auto result = SaveSettingsFile(dir_ / "missing/data", f, kDefaultSettingsKey);
  EXPECT_FALSE(result);
  EXPECT_FALSE(result.error().empty());
  EXPECT_EQ(f, FullModel());
}

TEST_F(SettingsFileOnDisk, LoadReportsMissingAndDamagedFiles) {
  EXPECT_FALSE(LoadSettingsFile(dir_ / "data", kDefaultSettingsKey));
  Write(dir_ / "data", kSeedFile.substr(0, 30));
  auto damaged = LoadSettingsFile(dir_ / "data", kDefaultSettingsKey);
  ASSERT_FALSE(damaged);
  EXPECT_NE(damaged.error().find("data"), std::string::npos);
}

}  // namespace
}  // namespace vl
