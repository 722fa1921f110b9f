// The online marks of network recorders on the real main form: the watched devices of the
// device files, their announcements handed to the capture's walk on a manual clock, and the
// marks EnabledQMS leaves in the device files pass by pass.
#include "service/tests/DigitalFixture.h"
#include "tests/support/RoadTools.h"

namespace vl::test {
namespace {

using namespace std::chrono_literals;

struct Watched {
  const char* serial;
  DeviceFileKind kind;
  std::size_t record;
  Ip4 ip;
};

// Each device tells one story, all on one clock.
const Watched kNeverSeen{"KORVID_QMS00007", DeviceFileKind::Qms, 0, {}};
const Watched kKeepsSending{"KORVID_QMS00009", DeviceFileKind::Qms, 1, {}};
const Watched kSeen15000{"KORVID_QC1X0012", DeviceFileKind::Qc, 12, {10, 0, 0, 12}};  // record 12 of QC
const Watched kSeen15001{"KORVID_QT4X0002", DeviceFileKind::Qt, 2, {10, 0, 0, 2}};
const Watched kFileAway{"KORVID_QB1X0003", DeviceFileKind::Qb, 3, {10, 0, 0, 3}};

class OnlineMarks : public FormFixture {
 protected:
  void SetUp() override {
    for (const Watched* w : {&kNeverSeen, &kKeepsSending, &kSeen15000, &kSeen15001, &kFileAway}) {
      ASSERT_TRUE(WriteDeviceField(root_.ManagerDir() / LayoutOf(w->kind).name, w->kind, w->record, kSerialOffset,
                                   EncodeSerialField(w->serial)));
      std::string config(64, '\0');
      if (w->kind == DeviceFileKind::Qms) {
        config[20] = 2;  // transfer mode: Ethernet
      } else {
        config[26] = 2;
        for (std::size_t i = 0; i < 4; ++i) config[6 + i] = static_cast<char>(w->ip[i]);
      }
      root_.WriteFile("VLManager/" + std::string(w->serial), config);
    }
    // The tick count of a machine that has run a while: a device never seen is long unseen.
    clock_.Advance(20000ms);
    StartForm();
    ASSERT_TRUE(form_->OnlineMarks());
    // The start marked every record offline; '?' shows whether a pass wrote at all.
    for (const Watched* w : {&kNeverSeen, &kKeepsSending, &kSeen15000, &kSeen15001, &kFileAway})
      SetRecordByte(w->kind, w->record, kOnlineMarkOffset, '?');
  }

  char Mark(const Watched& w) { return static_cast<char>(RecordByte(w.kind, w.record, kOnlineMarkOffset)); }
  void Seen(const Watched& w) {
    if (w.kind == DeviceFileKind::Qms) {
      const int number = *DeviceNumber(w.serial);
      form_->Packets()->HandlePacket(ArpAnnounce(MakerHardwareAddress(kQmsFamilyByte, number), {10, 0, 1, 1}));
    } else {
      form_->Packets()->HandlePacket(ArpAnnounce({'Q', 'C', '8', '-', 0, 1}, w.ip));
    }
  }
  // Moves the clock to the next pass and waits for it.
  void Pass() {
    const std::size_t done = form_->OnlineMarks()->Passes();
    clock_.Advance(EnabledQMS::kPassInterval - (clock_.Now() - 20000ms) % EnabledQMS::kPassInterval);
    ASSERT_TRUE(WaitUntil([&] { return form_->OnlineMarks()->Passes() == done + 1; }));
  }
};

TEST_F(OnlineMarks, FollowTheTrafficOfEachDevicePassByPass) {
  const fs::path qb = root_.ManagerDir() / "QB", away = root_.Path() / "QB.away";
  fs::rename(qb, away);

  clock_.Advance(4999ms);  // 24999: 15001 ms before the fourth pass
  Seen(kSeen15001);
  Seen(kFileAway);
  Seen(kKeepsSending);
  Pass();  // 25000
  Seen(kSeen15000);  // 15000 ms before the fourth pass
  EXPECT_EQ(Mark(kNeverSeen), '-');
  EXPECT_EQ(Mark(kSeen15001), '+');
  EXPECT_EQ(Mark(kKeepsSending), '+');
  fs::rename(away, qb);
  EXPECT_EQ(Mark(kFileAway), '?');  // its file did not open: still due
  // Each mark written is overwritten here: a pass that writes again shows.
  for (const Watched* w : {&kNeverSeen, &kKeepsSending, &kSeen15001}) SetRecordByte(w->kind, w->record, kOnlineMarkOffset, 'x');

  for (int pass = 2; pass <= 4; ++pass) {
    Seen(kKeepsSending);
    Pass();
    SCOPED_TRACE(pass);
    // Written at the next pass that found its file; like kSeen15001 it goes offline at the fourth.
    EXPECT_EQ(Mark(kFileAway), pass < 4 ? '+' : '-');
    EXPECT_EQ(Mark(kKeepsSending), 'x');
    EXPECT_EQ(Mark(kNeverSeen), 'x');
    if (pass < 4) {
      EXPECT_EQ(Mark(kSeen15001), 'x');
    }
  }
  // The fourth pass, at 40000.
  EXPECT_EQ(Mark(kSeen15000), '+');  // record 12 of QC: every record is searched
  EXPECT_EQ(Mark(kSeen15001), '-');
  auto watch = form_->Net.WatchList();
  EXPECT_EQ(watch.size(), 5u);
  for (const auto& e : watch) EXPECT_EQ(e.MarkDue, 0) << e.DeviceSerial;
}

// The state belongs to the entry: a device leaving the watch (it came on USB) leaves the others'
// states where they were, and a fresh entry gets its first mark.
TEST_F(OnlineMarks, AnEntryLeavingTheWatchMovesNoOtherState) {
  Seen(kSeen15000);
  Seen(kSeen15001);
  Pass();
  EXPECT_EQ(Mark(kSeen15000), '+');
  EXPECT_EQ(Mark(kSeen15001), '+');
  EXPECT_EQ(Mark(kNeverSeen), '-');
  form_->Net.UnwatchDevice(kNeverSeen.serial);
  for (const Watched* w : {&kSeen15000, &kSeen15001, &kKeepsSending, &kFileAway})
    SetRecordByte(w->kind, w->record, kOnlineMarkOffset, 'x');
  Seen(kSeen15000);
  Seen(kSeen15001);
  Pass();
  for (const Watched* w : {&kSeen15000, &kSeen15001, &kKeepsSending, &kFileAway}) EXPECT_EQ(Mark(*w), 'x') << w->serial;

  const std::uint8_t none[4] = {};
  form_->Net.RegisterQmsWatch(kNeverSeen.serial, std::span<const std::uint8_t>(none, 4));
  SetRecordByte(kNeverSeen.kind, kNeverSeen.record, kOnlineMarkOffset, '?');
  Pass();
  EXPECT_EQ(Mark(kNeverSeen), '-');
}

}  // namespace
}  // namespace vl::test
