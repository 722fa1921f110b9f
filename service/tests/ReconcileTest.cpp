// The device reconcile of the main form: records entered in the family files, one thread per
// device, foreign and malformed serials, and threads that died.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>

#include "common/DeviceFileAccess.h"
#include "common/ShippedDeviceFiles.h"
#include "service/ServiceForm.h"
#include "tests/support/InstallRoot.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vl {
namespace {

// A bus whose devices fail every read: their threads end at once while they stay listed,
// which the emulator bus cannot show (unplugging also unlists).
class FailingBus : public UsbBus {
 public:
  UsbStatus ListDevices(std::vector<UsbDeviceInfo>& devices) override {
    std::lock_guard lock(mutex_);
    devices.clear();
    for (const auto& s : serials) devices.push_back({s, ""});
    return UsbStatus::Ok;
  }
  UsbStatus OpenBySerial(std::string_view serial, UsbDevice& device) override {
    std::lock_guard lock(mutex_);
    ++opens[std::string(serial)];
    device = UsbDevice(std::make_unique<FailingPort>());
    return UsbStatus::Ok;
  }
  void Set(std::vector<std::string> list) {
    std::lock_guard lock(mutex_);
    serials = std::move(list);
  }
  int Opens(const std::string& serial) {
    std::lock_guard lock(mutex_);
    return opens[serial];
  }

 private:
  struct FailingPort : UsbPort {
    UsbStatus SetTimeouts(std::uint32_t, std::uint32_t) override { return UsbStatus::Ok; }
    UsbStatus SetDataCharacteristics(UsbWordLength, UsbStopBits, UsbParity) override { return UsbStatus::Ok; }
    UsbStatus SetBaudRate(std::uint32_t) override { return UsbStatus::Ok; }
    UsbStatus SetUsbParameters(std::uint32_t, std::uint32_t) override { return UsbStatus::Ok; }
    UsbStatus Read(void*, std::size_t, std::size_t& n) override {
      n = 0;
      return UsbStatus::IoError;
    }
    UsbStatus Write(const void*, std::size_t, std::size_t& n) override {
      n = 0;
      return UsbStatus::IoError;
    }
    UsbStatus Close() override { return UsbStatus::Ok; }
  };
  std::mutex mutex_;
  std::vector<std::string> serials;
  std::map<std::string, int> opens;
};

class Reconcile : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto kind : {DeviceFileKind::Qt, DeviceFileKind::Qb, DeviceFileKind::Qc, DeviceFileKind::Qms}) {
      auto bytes = ShippedDeviceFile(kind);
      root_.WriteFile("VLManager/" + std::string(LayoutOf(kind).name), std::string(bytes.begin(), bytes.end()));
    }
    auto bus = std::make_unique<FailingBus>();
    bus_ = bus.get();
    ServiceOptions options;
    options.serviceFolder = root_.ServiceDir();
    options.clock = &clock_;
    options.bus = std::move(bus);
    options.pollInterval = 1000ms;
    options.maxRestartDelay = 4000ms;
    form_ = std::make_unique<TForm1>(std::move(options));
  }
  void TearDown() override { form_.reset(); }

  std::optional<DeviceRecordView> Record(DeviceFileKind kind, std::size_t r) {
    auto bytes = ReadDeviceRecord(root_.ManagerDir() / LayoutOf(kind).name, kind, r);
    if (!bytes) return std::nullopt;
    holders_.push_back(std::move(*bytes));
    return DeviceRecordView::Make(kind, holders_.back());
  }
  // Lets the started threads past their first pause (on the manual clock) and to their end.
  void RunThreadsToTheirEnd() {
    for (int i = 0; i < 500 && !form_->LiveDevices().empty(); ++i) {
      if (clock_.Sleepers() > 0) clock_.Advance(100ms);
      std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(form_->LiveDevices().empty());
  }
  std::size_t LogCount(std::string_view text) {
    std::string log = root_.ReadFile("VLManager/VLService.log");
    std::size_t n = 0;
    for (auto p = log.find(text); p != std::string::npos; p = log.find(text, p + 1)) ++n;
    return n;
  }

  test::InstallRoot root_;
  ManualClock clock_;
  FailingBus* bus_ = nullptr;
  std::unique_ptr<TForm1> form_;
  std::vector<std::vector<std::uint8_t>> holders_;
};

TEST_F(Reconcile, NewDevicesTakeFreeRecordsInListOrderAndOthersAreIgnored) {
  bus_->Set({"KORVID_QT101604", "FT232R_A1B2C3D", "KORVID_QT101603", "KORVID_QB100007", " KORVID_QT101605 ",
             "KORVID_QMS00300"});
  form_->FirstPass = true;
  form_->UpdateDevices();
  form_->FirstPass = false;
  auto r0 = Record(DeviceFileKind::Qt, 0), r1 = Record(DeviceFileKind::Qt, 1), r2 = Record(DeviceFileKind::Qt, 2);
  EXPECT_EQ(r0->Serial(), "KORVID_QT101604");
  EXPECT_EQ(r1->Serial(), "KORVID_QT101603");
  EXPECT_EQ(r2->Serial(), "KORVID_QT101605");  // the driver's padding is trimmed
  for (auto& r : {*r0, *r1}) {
    EXPECT_TRUE(r.Online());
    EXPECT_EQ(r.QualityPercent(), 100);
    EXPECT_EQ(r.SyncMark(), '-');
    EXPECT_EQ(r.LineMark(0), '-');
  }
  EXPECT_EQ(bus_->Opens("KORVID_QT101603"), 1);
  EXPECT_EQ(bus_->Opens("FT232R_A1B2C3D"), 0);
  // A QB recorder gets its record and its thread.
  auto qb = Record(DeviceFileKind::Qb, 0);
  EXPECT_EQ(qb->Serial(), "KORVID_QB100007");
  EXPECT_EQ(qb->MskDetectRequest(), '-');
  EXPECT_EQ(bus_->Opens("KORVID_QB100007"), 1);
  // A QMS recorder gets its record and its thread, which marks the record offline when its
  // device fails.
  EXPECT_EQ(Record(DeviceFileKind::Qms, 0)->Serial(), "KORVID_QMS00300");
  EXPECT_TRUE(Record(DeviceFileKind::Qms, 0)->Online());
  EXPECT_EQ(bus_->Opens("KORVID_QMS00300"), 1);
  RunThreadsToTheirEnd();
  form_->UpdateDevices();
  EXPECT_FALSE(Record(DeviceFileKind::Qms, 0)->Online());
  EXPECT_EQ(LogCount("Нет потока записи"), 0u);
  EXPECT_EQ(LogCount("FT232R"), 0u);
}

TEST_F(Reconcile, MalformedKorvidSerialsAreLoggedOncePerAppearance) {
  bus_->Set({"KORVID_qt101603", "KORVID_QT1016", "KORVIDXQT101603"});
  for (int i = 0; i < 3; ++i) form_->UpdateDevices();
  EXPECT_EQ(LogCount("Недопустимый серийный номер"), 3u);
  bus_->Set({});
  form_->UpdateDevices();
  bus_->Set({"KORVID_qt101603"});
  form_->UpdateDevices();
  form_->UpdateDevices();
  EXPECT_EQ(LogCount("KORVID_qt101603"), 2u);
  EXPECT_TRUE(Record(DeviceFileKind::Qt, 0)->IsFree());
}

TEST_F(Reconcile, ADeviceWhoseThreadEndedWhileAttachedIsRestartedWithBackOff) {
  bus_->Set({"KORVID_QT101603"});
  form_->UpdateDevices();
  EXPECT_EQ(bus_->Opens("KORVID_QT101603"), 1);
  RunThreadsToTheirEnd();
  EXPECT_EQ(LogCount("Ошибка передачи данных."), 1u);
  EXPECT_FALSE(Record(DeviceFileKind::Qt, 0)->Online());

  // Restarted after one poll interval, then after two, then four, and never more than the cap.
  std::vector<int> waited;
  int ms = 0;
  for (int restarts = 0; restarts < 4; ms += 500) {
    form_->UpdateDevices();
    if (bus_->Opens("KORVID_QT101603") == restarts + 2) {
      waited.push_back(ms);
      ms = 0;
      ++restarts;
      EXPECT_TRUE(Record(DeviceFileKind::Qt, 0)->Online());
      RunThreadsToTheirEnd();
    }
    clock_.Advance(500ms);
    ASSERT_LT(ms, 20000);
  }
  // Counted from the pass after the previous start, which is the first to see the thread gone.
  const int expected[] = {1000, 2000, 4000, 4000};
  ASSERT_EQ(waited.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_GE(waited[i], expected[i]) << i;
    EXPECT_LE(waited[i], expected[i] + 500) << i;
  }
  EXPECT_EQ(LogCount("перезапуск"), 4u);

  // Unplugged for a pass and back: a new device again, started at once.
  bus_->Set({});
  form_->UpdateDevices();
  bus_->Set({"KORVID_QT101603"});
  form_->UpdateDevices();
  EXPECT_EQ(bus_->Opens("KORVID_QT101603"), 6);
  RunThreadsToTheirEnd();
}

TEST(SyncModeAtStart, ComesFromTheSettingsFileAndIsZeroWhenItsCountsLie) {
  struct Case {
    std::string bytes;
    int expected;
  };
  auto i32 = [](std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  const Case cases[] = {
      {i32(0) + i32(0) + i32(5) + i32(3), 3},
      {i32(1) + i32(1) + "a" + i32(0) + i32(0) + i32(0) + "\1\1\1\1" + i32(2) + "ab" + i32(0) + i32(2), 2},
      {i32(-1) + i32(0) + i32(5) + i32(3), 0},               // negative user count
      {i32(0) + i32(0x7FFFFFF0) + i32(5) + i32(3), 0},       // text longer than the file
      {i32(0) + i32(-4) + i32(5) + i32(3), 0},               // negative text length
      {i32(0) + i32(0) + i32(5), 0},                         // ends before SyncMode
  };
  for (const auto& c : cases) {
    test::InstallRoot root;
    root.WriteFile("VLManager/data", c.bytes);
    root.WriteFile("VLManager/setreset", "");
    ManualClock clock;
    ServiceOptions options;
    options.serviceFolder = root.ServiceDir();
    options.clock = &clock;
    TForm1 form(std::move(options));
    form.InitService();
    EXPECT_EQ(form.SyncMode, c.expected);
    form.FormDestroy();
  }
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

TEST_F(Reconcile, StartUpRegistersNetworkDevicesThatAreNotOnUsb) {
  auto put = [&](DeviceFileKind kind, std::size_t r, const std::string& serial, std::uint8_t mode, std::size_t modeAt) {
    ASSERT_TRUE(WriteDeviceField(root_.ManagerDir() / LayoutOf(kind).name, kind, r, kSerialOffset,
                                 EncodeSerialField(serial)));
    std::string config(32, '\0');
    config[modeAt] = static_cast<char>(mode);
    config[6] = 10, config[7] = 0, config[8] = 0, config[9] = 7;
    root_.WriteFile("VLManager/" + serial, config);
  };
  put(DeviceFileKind::Qms, 0, "KORVID_QMS00300", 2, 20);  // network mode, attached by USB
  put(DeviceFileKind::Qms, 1, "KORVID_QMS00301", 3, 20);  // network mode, not attached
  put(DeviceFileKind::Qms, 2, "KORVID_QMS00302", 1, 20);  // USB mode
  put(DeviceFileKind::Qc, 1, "KORVID_QC1X0001", 2, 26);
  put(DeviceFileKind::Qc, 15, "KORVID_QC1X0016", 2, 26);  // record 16: never looked at
  put(DeviceFileKind::Qt, 0, "KORVID_QT4X0001", 2, 26);
  bus_->Set({"KORVID_QMS00300"});
  form_->FirstPass = true;
  form_->UpdateDevices();
  form_->FirstPass = false;

  std::vector<std::string> endpoints, watched;
  for (const auto& e : form_->Net.Endpoints()) endpoints.push_back(e.DeviceSerial);
  for (const auto& e : form_->Net.WatchList()) watched.push_back(e.DeviceSerial);
  EXPECT_EQ(endpoints, (std::vector<std::string>{"KORVID_QMS00301", "KORVID_QT4X0001", "KORVID_QC1X0001"}));
  EXPECT_EQ(watched, endpoints);
  EXPECT_EQ(form_->Net.Endpoints()[1].Address, (std::array<std::uint8_t, 4>{10, 0, 0, 7}));
  EXPECT_EQ(form_->QmsInfos.Serials(), (std::vector<std::string>{"KORVID_QMS00300", "KORVID_QMS00301", "KORVID_QMS00302"}));
  // The capture starts (here, without InitService, with nothing to walk), and so do the online
  // marks of network devices.
  EXPECT_EQ(LogCount("Sniffer"), 0u);
  EXPECT_EQ(LogCount("EnabledQMS"), 0u);
  EXPECT_NE(form_->OnlineMarks(), nullptr);
  RunThreadsToTheirEnd();
}

}  // namespace
}  // namespace vl
