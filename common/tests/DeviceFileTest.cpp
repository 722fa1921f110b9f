#include "common/DeviceFile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/ShippedDeviceFiles.h"
#include "common/tests/TestBytes.h"

namespace vl {
namespace {

using test::Bytes;
using test::Text;

void Poke(std::vector<std::uint8_t>& file, std::size_t at, std::string_view text) {
  std::memcpy(file.data() + at, text.data(), text.size());
}

TEST(DeviceFileLayout, FilesAndSerials) {
  EXPECT_EQ(LayoutOf(DeviceFileKind::Qt).recordSize, 501u);
  EXPECT_EQ(LayoutOf(DeviceFileKind::Qb).recordSize, 2001u);
  EXPECT_EQ(LayoutOf(DeviceFileKind::Qms).recordSize, 1026u);
  EXPECT_EQ(LayoutOf(DeviceFileKind::Qc).recordCount, 25u);
  EXPECT_EQ(DeviceFileKindOf("KORVID_QT4X0012"), DeviceFileKind::Qt);
  EXPECT_EQ(DeviceFileKindOf("KORVID_QC8X0001"), DeviceFileKind::Qc);
  EXPECT_EQ(DeviceFileKindOf("KORVID_Q7YK0258"), DeviceFileKind::Qms);
  EXPECT_EQ(DeviceFileKindOf("KORVID_QB1X0001"), DeviceFileKind::Qb);
  EXPECT_EQ(DeviceFileKindOf("KORVID_QZ100001"), std::nullopt);
}

TEST(DeviceFileLayout, LineSlotOffsets) {
  EXPECT_EQ(LineNameOffset(DeviceFileKind::Qt, 0), 23u);
  EXPECT_EQ(LineNameOffset(DeviceFileKind::Qt, 3), 80u);
  EXPECT_EQ(LineNameOffset(DeviceFileKind::Qt, 4), std::nullopt);
  EXPECT_EQ(LineMarkOffset(DeviceFileKind::Qt, 3), 78u);
  // QC and QMS: line 5 has no mark (QualityPercent and SyncMark sit there), its name is at 99.
  EXPECT_EQ(LineNameOffset(DeviceFileKind::Qc, 4), 99u);
  EXPECT_EQ(LineMarkOffset(DeviceFileKind::Qc, 4), std::nullopt);
  EXPECT_EQ(LineMarkOffset(DeviceFileKind::Qc, 5), 116u);
  EXPECT_EQ(LineNameOffset(DeviceFileKind::Qc, 8), std::nullopt);
  EXPECT_EQ(LineNameOffset(DeviceFileKind::Qms, 39), 764u);  // the last slot ends at 780
  // QB: names from 27, 19 apart; its mark places are never line marks.
  EXPECT_EQ(LineNameOffset(DeviceFileKind::Qb, 0), 27u);
  EXPECT_EQ(LineNameOffset(DeviceFileKind::Qb, 29), 578u);
  EXPECT_EQ(LineMarkOffset(DeviceFileKind::Qb, 0), std::nullopt);
}

TEST(DeviceFileLayout, FieldPositionStaysInsideTheFamilysRecords) {
  EXPECT_EQ(FieldPosition(DeviceFileKind::Qb, 4, 63), 4u * 2001 + 63);
  EXPECT_EQ(FieldPosition(DeviceFileKind::Qt, 24, 5, 15), 24u * 501 + 5);
  EXPECT_EQ(FieldPosition(DeviceFileKind::Qt, 25, 3), std::nullopt);  // QC/QT: only 25 used
  EXPECT_EQ(FieldPosition(DeviceFileKind::Qt, 0, 500, 1), 500u);
  EXPECT_EQ(FieldPosition(DeviceFileKind::Qt, 0, 500, 2), std::nullopt);
  EXPECT_EQ(FieldPosition(DeviceFileKind::Qt, 0, 9999, 0), std::nullopt);
}

TEST(DeviceRecordView, QcFieldsBehindTheFourthSlot) {
  auto file = ShippedDeviceFile(DeviceFileKind::Qc);
  const std::size_t r = 2 * 501;
  Poke(file, r + 3, "+");
  Poke(file, r + 5, "KORVID_QC8X0001");
  Poke(file, r + 23, "Office          ");
  Poke(file, r + 97, "\x37+");  // quality 55, extensions
  Poke(file, r + 99, "  Fifth line    ");
  Poke(file, r + 116, "+");  // mark of line 6

  DeviceFileView view(DeviceFileKind::Qc, file);
  auto rec = view.Record(2);
  ASSERT_TRUE(rec);
  EXPECT_TRUE(rec->Online());
  EXPECT_EQ(rec->Serial(), "KORVID_QC8X0001");
  EXPECT_FALSE(rec->IsFree());
  EXPECT_EQ(rec->LineName(0), "Office");
  EXPECT_EQ(rec->LineName(4), "Fifth line");
  EXPECT_EQ(rec->QualityPercent(), 55);
  EXPECT_EQ(rec->SyncMark(), '+');
  EXPECT_EQ(rec->LineMark(4), std::nullopt);  // never read back from the quality byte
  EXPECT_EQ(rec->LineMark(5), '+');
  EXPECT_EQ(rec->LineMark(0), '-');
  EXPECT_EQ(rec->Msk1(), std::nullopt);
  EXPECT_EQ(view.FindSerial("KORVID_QC8X0001"), 2u);
  EXPECT_EQ(view.FindSerial("KORVID_QC8X0001  "), 2u);
  EXPECT_EQ(view.FindSerial("KORVID_QC8X0002"), std::nullopt);
  EXPECT_EQ(view.FirstFree(), 0u);
}

TEST(DeviceRecordView, QbValuesInTheMarkPlaces) {
  auto file = ShippedDeviceFile(DeviceFileKind::Qb);
  const std::size_t r = 1 * 2001;
  Poke(file, r + 5, "KORVID_QB1X0001");
  file[r + 21] = 200;
  file[r + 23] = 7;
  Poke(file, r + 25, "+");
  file[r + 44] = 99;
  Poke(file, r + 63, "+");
  Poke(file, r + 82, "+");
  Poke(file, r + 27 + 19 * 29, "Trunk 30");

  auto rec = DeviceFileView(DeviceFileKind::Qb, file).Record(1);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Msk1(), 200);
  EXPECT_EQ(rec->Msk2(), 7);
  EXPECT_EQ(rec->SyncState(), '+');
  EXPECT_EQ(rec->QualityPercent(), 99);
  EXPECT_EQ(rec->MskDetectRequest(), '+');
  EXPECT_EQ(rec->SyncMark(), '+');
  EXPECT_EQ(rec->LineName(29), "Trunk 30");
  EXPECT_EQ(rec->LineName(0), "");
  EXPECT_EQ(rec->LineMark(1), std::nullopt);
}

TEST(DeviceRecordView, FreeRecordsAndTrimming) {
  auto file = ShippedDeviceFile(DeviceFileKind::Qt);
  Poke(file, 0 * 501 + 5, "KORVID_QT101603");
  Poke(file, 1 * 501 + 5, std::string_view("\t \0\0\0\0\0\0\0\0\0\0\0\0\0", 15));  // blanks/NULs
  Poke(file, 2 * 501 + 5, " KORVID_QT10160");
  DeviceFileView view(DeviceFileKind::Qt, file);
  EXPECT_TRUE(view.Record(1)->IsFree());
  EXPECT_EQ(view.FirstFree(), 1u);
  EXPECT_EQ(view.Record(2)->Serial(), "KORVID_QT10160");
  // A name is read up to its first NUL.
  Poke(file, 23, std::string_view("Desk\0junk", 9));
  EXPECT_EQ(DeviceFileView(DeviceFileKind::Qt, file).Record(0)->LineName(0), "Desk");
}

TEST(DeviceRecordView, ShortFilesOfferOnlyWholeRecords) {
  auto file = ShippedDeviceFile(DeviceFileKind::Qt);
  file.resize(3 * 501 + 200);
  DeviceFileView view(DeviceFileKind::Qt, file);
  EXPECT_EQ(view.RecordCount(), 3u);
  EXPECT_TRUE(view.Record(2));
  EXPECT_FALSE(view.Record(3));
  EXPECT_EQ(DeviceFileView(DeviceFileKind::Qb, {}).RecordCount(), 0u);
  EXPECT_FALSE(DeviceFileView(DeviceFileKind::Qb, {}).FirstFree());
  // A shipped QC holds 30 records; only 25 are offered.
  EXPECT_EQ(DeviceFileView(DeviceFileKind::Qc, ShippedDeviceFile(DeviceFileKind::Qc)).RecordCount(),
            25u);
  std::vector<std::uint8_t> record(500, ' ');
  EXPECT_FALSE(DeviceRecordView::Make(DeviceFileKind::Qt, record));
}

TEST(DeviceFileFields, PaddedTexts) {
  EXPECT_EQ(EncodeLineNameField("Reception"), "Reception       ");
  EXPECT_EQ(EncodeLineNameField("A name longer than sixteen"), "A name longer th");
  EXPECT_EQ(EncodeSerialField(""), std::string(15, ' '));
}

TEST(MskFile, TwoBytesExactly) {
  EXPECT_EQ(MskFileName("KORVID_QB100001"), "1KORVID_QB100001");
  EXPECT_EQ(MskFileName("../etc/passwd00"), std::nullopt);
  EXPECT_EQ(DeviceConfigFileName("KORVID_QB1X0001"), "KORVID_QB1X0001");
  EXPECT_EQ(DeviceConfigFileName("KORVID_QB1X000/"), std::nullopt);
  auto v = ParseMskFile(Bytes("\xFF\x07"));
  ASSERT_TRUE(v);
  EXPECT_EQ(v->msk1, 255);
  EXPECT_EQ(v->msk2, 7);
  EXPECT_FALSE(ParseMskFile(Bytes("\x01")));
  EXPECT_FALSE(ParseMskFile(Bytes("\x01\x02\x03")));
  EXPECT_EQ(Text(EncodeMskFile({3, 4})), "\x03\x04");
}

TEST(ShippedDeviceFiles, SizesAndFreshRecords) {
  struct Case {
    DeviceFileKind kind;
    std::size_t size, records, recordSize;
  } cases[] = {
      {DeviceFileKind::Qt, 13028, 25, 501},
      {DeviceFileKind::Qb, 10626, 5, 2001},
      {DeviceFileKind::Qc, 15532, 30, 501},
      {DeviceFileKind::Qms, 5210, 5, 1026},
  };
  for (const auto& c : cases) {
    auto file = ShippedDeviceFile(c.kind);
    ASSERT_EQ(file.size(), c.size);
    for (std::size_t i = 0; i < c.records; ++i) {
      std::string rec = Text(std::span(file).subspan(i * c.recordSize, c.recordSize));
      char number[24];
      std::snprintf(number, sizeof number, "%02zu", i + 1);
      EXPECT_EQ(rec.substr(0, 21), std::string(number) + ":-:" + std::string(15, ' ') + ":");
      EXPECT_EQ(rec.substr(c.recordSize - 2), "\r\n");
    }
    EXPECT_EQ(Text(file).substr(c.size - 2), "\r\n");
    DeviceFileView view(c.kind, file);
    for (std::size_t i = 0; i < view.RecordCount(); ++i) {
      EXPECT_TRUE(view.Record(i)->IsFree());
      EXPECT_FALSE(view.Record(i)->Online());
      EXPECT_EQ(view.Record(i)->SyncMark(), '-');
    }
  }
  // QT: four slots "-:" + 16 blanks + ":", quality and sync mark behind them.
  auto qt = Text(ShippedDeviceFile(DeviceFileKind::Qt));
  EXPECT_EQ(qt.substr(21, 19), "-:" + std::string(16, ' ') + ":");
  EXPECT_EQ(qt.substr(78, 19), "-:" + std::string(16, ' ') + ":");
  EXPECT_EQ(qt.substr(97, 3), "d- ");
  EXPECT_EQ(qt[25 * 501], '\xB9');  // the legend opens with "№" in CP1251
  // QB: free record values, the reserved fields as shipped.
  auto qb = Text(ShippedDeviceFile(DeviceFileKind::Qb));
  EXPECT_EQ(qb.substr(20, 7), std::string(":\0:\0:-:", 7));
  EXPECT_EQ(qb.substr(594, 10), ":00:0000 :");
  EXPECT_EQ(qb[63], '-');
  EXPECT_EQ(qb[44], 100);
  // QMS ends with a blank line, no legend.
  auto qms = Text(ShippedDeviceFile(DeviceFileKind::Qms));
  EXPECT_EQ(qms.substr(5 * 1026), std::string(78, ' ') + "\r\n");
}

}  // namespace
}  // namespace vl
