#include "common/DeviceFileAccess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "common/ShippedDeviceFiles.h"
#include "common/tests/TestBytes.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

class DeviceFileAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("vl_devfile_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Install(DeviceFileKind kind, std::size_t cut = 0) {
    auto bytes = ShippedDeviceFile(kind);
    bytes.resize(bytes.size() - cut);
    fs::path path = dir_ / std::string(LayoutOf(kind).name);
    fs::path temp = dir_ / ("." + path.filename().string());
    std::ofstream(temp, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    fs::rename(temp, path);  // whole, so a writer racing the install never sees it short
    return path;
  }

  static constexpr OpenAttempts kQuick{3, std::chrono::milliseconds(1)};
  fs::path dir_;
};

TEST_F(DeviceFileAccessTest, WritesFieldsInPlaceAndReadsThemBack) {
  auto path = Install(DeviceFileKind::Qb);
  const auto size = fs::file_size(path);
  ASSERT_TRUE(WriteDeviceField(path, DeviceFileKind::Qb, 3, kSerialOffset, "KORVID_QB1X0001"));
  ASSERT_TRUE(WriteDeviceField(path, DeviceFileKind::Qb, 3, kOnlineMarkOffset, "+"));
  const std::uint8_t msk[] = {42};
  ASSERT_TRUE(WriteDeviceField(path, DeviceFileKind::Qb, 3, kMsk2Offset, msk));
  ASSERT_TRUE(WriteDeviceField(path, DeviceFileKind::Qb, 3, *LineNameOffset(DeviceFileKind::Qb, 2),
                               EncodeLineNameField("Sales")));
  EXPECT_EQ(fs::file_size(path), size);

  auto record = ReadDeviceRecord(path, DeviceFileKind::Qb, 3);
  ASSERT_TRUE(record);
  auto view = DeviceRecordView::Make(DeviceFileKind::Qb, *record);
  EXPECT_TRUE(view->Online());
  EXPECT_EQ(view->Serial(), "KORVID_QB1X0001");
  EXPECT_EQ(view->Msk2(), 42);
  EXPECT_EQ(view->LineName(2), "Sales");

  auto file = ReadDeviceFile(path, DeviceFileKind::Qb);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size(), 5u * 2001);  // the legend is not part of the records
  EXPECT_EQ(DeviceFileView(DeviceFileKind::Qb, *file).FindSerial("KORVID_QB1X0001"), 3u);
}

TEST_F(DeviceFileAccessTest, NeverCreatesGrowsOrWritesOutsideTheRecords) {
  fs::path missing = dir_ / "QT";
  EXPECT_FALSE(WriteDeviceField(missing, DeviceFileKind::Qt, 0, 3, "+", kQuick));
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_FALSE(ReadDeviceFile(missing, DeviceFileKind::Qt));

  // A torn file: the last records are missing. Writes there are refused, not appended.
  auto path = Install(DeviceFileKind::Qt, 13028 - 2 * 501 - 100);
  EXPECT_TRUE(WriteDeviceField(path, DeviceFileKind::Qt, 2, 3, "+", kQuick));
  EXPECT_TRUE(WriteDeviceField(path, DeviceFileKind::Qt, 2, 99, "-", kQuick));  // the last byte
  EXPECT_FALSE(WriteDeviceField(path, DeviceFileKind::Qt, 2, 99, "--", kQuick));
  EXPECT_FALSE(WriteDeviceField(path, DeviceFileKind::Qt, 2, 100, "-", kQuick));
  EXPECT_FALSE(WriteDeviceField(path, DeviceFileKind::Qt, 24, 3, "+", kQuick));
  EXPECT_EQ(fs::file_size(path), 2u * 501 + 100);
  EXPECT_TRUE(ReadDeviceRecord(path, DeviceFileKind::Qt, 1));
  EXPECT_FALSE(ReadDeviceRecord(path, DeviceFileKind::Qt, 2));  // half a record is not read
  EXPECT_EQ(ReadDeviceFile(path, DeviceFileKind::Qt)->size(), 2u * 501);

  // Fields that would cross the record's end, or records the family does not use.
  path = Install(DeviceFileKind::Qc);
  EXPECT_FALSE(WriteDeviceField(path, DeviceFileKind::Qc, 0, 495, "0123456789", kQuick));
  EXPECT_FALSE(WriteDeviceField(path, DeviceFileKind::Qc, 25, 3, "+", kQuick));
  EXPECT_FALSE(ReadDeviceRecord(path, DeviceFileKind::Qc, 25));
  EXPECT_EQ(fs::file_size(path), 15532u);

  EXPECT_FALSE(WriteBytesInPlace(dir_, 0, Bytes("x"), kQuick));  // a folder is no device file
}

TEST_F(DeviceFileAccessTest, RetriesUntilTheFileCanBeOpened) {
  fs::path path = dir_ / "QMS";
  std::thread installer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Install(DeviceFileKind::Qms);
  });
  EXPECT_TRUE(WriteDeviceField(path, DeviceFileKind::Qms, 4, 3, "+",
                               OpenAttempts{200, std::chrono::milliseconds(5)}));
  installer.join();
  EXPECT_TRUE(DeviceRecordView::Make(DeviceFileKind::Qms,
                                     *ReadDeviceRecord(path, DeviceFileKind::Qms, 4))
                  ->Online());
}

TEST_F(DeviceFileAccessTest, ConcurrentWritersOfDifferentFieldsAllLand) {
  auto path = Install(DeviceFileKind::Qt);
  std::vector<std::thread> writers;
  for (std::size_t record = 0; record < 8; ++record) {
    writers.emplace_back([&, record] {
      for (int round = 0; round < 50; ++round) {
        EXPECT_TRUE(WriteDeviceField(path, DeviceFileKind::Qt, record, 3, round % 2 ? "-" : "+"));
        EXPECT_TRUE(WriteDeviceField(path, DeviceFileKind::Qt, record, 23,
                                     EncodeLineNameField("Line " + std::to_string(record))));
      }
    });
  }
  for (auto& w : writers) w.join();
  auto file = ReadDeviceFile(path, DeviceFileKind::Qt);
  ASSERT_TRUE(file);
  DeviceFileView view(DeviceFileKind::Qt, *file);
  for (std::size_t record = 0; record < 8; ++record) {
    EXPECT_FALSE(view.Record(record)->Online());
    EXPECT_EQ(view.Record(record)->LineName(0), "Line " + std::to_string(record));
    EXPECT_EQ(view.Record(record)->LineName(1), "");
  }
  EXPECT_EQ(fs::file_size(path), 13028u);
}

}  // namespace
}  // namespace vl
