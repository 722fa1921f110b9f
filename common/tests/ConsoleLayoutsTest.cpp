// The console-protocol layouts that the console and VLHttp share. Their golden bytes are the
// console's and the server's own tests (RequestsTest, SettingsBlockTest, LineWatchersTest);
// here, what the decoders make of what the encoders write, and what they refuse.
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "common/CommandField.h"
#include "common/ConsoleField.h"
#include "common/LoginRequest.h"
#include "common/NewRecordPush.h"
#include "common/RecordInfoBlock.h"
#include "common/SettingsBlock.h"

namespace vl {
namespace {

TEST(ConsoleLayouts, LoginRequestRoundTripsAndCutsWhatIsTooLong) {
  const LoginCredentials c{"\xCE\xEF\xE5\xF0\xE0\xF2\xEE\xF0", "secret"};
  const std::string bytes = EncodeLoginRequest(c);
  ASSERT_EQ(bytes.size(), kLoginRequestSize);
  EXPECT_EQ(bytes.substr(0, kCommandFieldWidth), std::string("a\0", 2));
  EXPECT_EQ(*DecodeLoginFields(std::string_view(bytes).substr(kCommandFieldWidth)), c);
  // Cut to the field, no NUL left; the reader takes the 100 bytes.
  const std::string cut = EncodeLoginRequest({std::string(120, 'x'), ""});
  EXPECT_EQ(DecodeLoginFields(std::string_view(cut).substr(kCommandFieldWidth))->name, std::string(100, 'x'));
  EXPECT_FALSE(DecodeLoginFields(std::string_view(bytes).substr(kCommandFieldWidth + 1)).ok());
}

TEST(ConsoleLayouts, NewRecordPushCarriesTheNoticeFieldsAndReadsBackTrimmed) {
  const NewRecordNotice notice{"KORVID_QT101603", "02", "Office 1", "15.03.2024 10 11 12", "00 01 05",
                               BuildRecordInfoBlock("5551234", "101-103", "777")};
  const NewRecordPushFields fields = NewRecordPushOf(*DecodeNewRecordNotice(EncodeNewRecordNotice(notice)));
  // As they stand in the notice, blanks and all.
  EXPECT_EQ(fields.lineName, "Office 1        ");
  EXPECT_EQ(fields.number, "5551234" + std::string(28, ' '));
  EXPECT_EQ(fields.extensions, "101-103" + std::string(86, ' '));
  EXPECT_EQ(fields.callerId, "777" + std::string(25, ' '));
  EXPECT_EQ(fields.mark, "0");

  const std::string bytes = EncodeNewRecordPushFields(fields);
  ASSERT_EQ(bytes.size(), kNewRecordPushFieldsSize);
  const NewRecordPushFields expected{"KORVID_QT101603", "02", "Office 1", "15.03.2024 10 11 12", "00 01 05",
                                     "5551234",         "101-103", "777", "0"};
  EXPECT_EQ(*DecodeNewRecordPushFields(bytes), expected);
  EXPECT_FALSE(DecodeNewRecordPushFields(bytes.substr(1)).ok());
  EXPECT_FALSE(DecodeNewRecordPushFields(bytes + '\0').ok());
}

TEST(ConsoleLayouts, SettingsBlockRoundTripsAndRefusesWhatCannotTravelWhole) {
  SettingsBlock b;
  b.StartWithConsole = true;
  b.StorageFolder = "/srv/\xC7\xE0\xEF\xE8\xF1\xE8";
  b.DatabaseMode = true;
  b.DatabaseFolder = std::string(500, 'd');
  b.MinCallSeconds = 2147483647;
  b.KeepDays = 30;
  b.FolderLimitPercent = 95;
  b.SyncMode = 3;
  b.CtiLogging = true;
  b.HiddenExtensions = "101;102";
  b.RecordFilterMode = 2;
  b.ExceptNumbers = ";";
  b.OnlyNumbers = "200-210";
  b.QtFileFormat = {49, 1625, 1, 0, 65, 8000};
  b.OtherFileFormat = {6, 16000, 2, 8, 2, 8000};
  b.ServiceAutoStart = "1";
  b.SyncDevice = "KORVID_QB100003";
  b.SyncMark = true;
  b.Sql = {"sqlhost", true, "sa", "pw"};
  FormatResult<std::string> bytes = EncodeSaveSettingsRequest(b);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  std::size_t size = kCommandFieldWidth;
  for (std::size_t w : kSettingsBlockWidths) size += w;
  ASSERT_EQ(bytes->size(), size);
  EXPECT_EQ(bytes->substr(0, kCommandFieldWidth), std::string("b\0", 2));

  std::array<std::string, kSettingsBlockFields> fields;
  std::size_t at = kCommandFieldWidth;
  for (std::size_t i = 0; i < kSettingsBlockFields; ++i) {
    fields[i] = UnpackField(std::string_view(*bytes).substr(at, kSettingsBlockWidths[i]));
    at += kSettingsBlockWidths[i];
  }
  std::optional<SettingsBlock> back = ParseSettingsBlock(fields);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->StorageFolder, b.StorageFolder);
  EXPECT_EQ(back->DatabaseFolder, b.DatabaseFolder);
  EXPECT_EQ(back->MinCallSeconds, b.MinCallSeconds);
  EXPECT_EQ(back->SyncMode, 3);
  EXPECT_EQ(back->RecordFilterMode, 2);
  EXPECT_EQ(back->QtFileFormat, b.QtFileFormat);
  EXPECT_EQ(back->OtherFileFormat, b.OtherFileFormat);
  EXPECT_EQ(back->ServiceAutoStart, "1");
  EXPECT_EQ(back->SyncDevice, b.SyncDevice);
  EXPECT_EQ(back->Sql, b.Sql);
  EXPECT_TRUE(back->StartWithConsole && !back->Trey && back->DatabaseMode && !back->SeparateTransferFiles &&
              back->CtiLogging && back->SyncMark);

  struct Case {
    const char* what;
    void (*change)(SettingsBlock&);
  };
  const Case refused[] = {
      {"folder of 501 bytes", [](SettingsBlock& s) { s.StorageFolder = std::string(501, 'x'); }},
      {"negative days", [](SettingsBlock& s) { s.KeepDays = -1; }},
      {"11 digits", [](SettingsBlock& s) { s.MinCallSeconds = 12345678901; }},
      {"two-digit mode", [](SettingsBlock& s) { s.RecordFilterMode = 10; }},
      {"negative format number", [](SettingsBlock& s) { s.OtherFileFormat[2] = -2; }},
      {"password of 51 bytes", [](SettingsBlock& s) { s.Sql.SqlPassword = std::string(51, 'p'); }},
  };
  for (const Case& c : refused) {
    SettingsBlock changed = b;
    c.change(changed);
    EXPECT_FALSE(EncodeSaveSettingsRequest(changed).ok()) << c.what;
  }
}

}  // namespace
}  // namespace vl
