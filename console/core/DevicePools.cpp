#include "console/core/DevicePools.h"

namespace vl::console {
namespace {

using K = ControlKind;
using P = ControlParent;

std::vector<PoolSpec> MakeSpecs() {
  std::vector<PoolSpec> s;
  auto add = [&s](Pool pool, std::string_view name, K kind, int size, P parent = P::Frame) -> PoolSpec& {
    PoolSpec spec;
    spec.pool = pool;
    spec.name = name;
    spec.kind = kind;
    spec.size = size;
    spec.parent = parent;
    s.push_back(spec);
    return s.back();
  };
#define ADD(pool, ...) add(Pool::pool, #pool, __VA_ARGS__)
  auto at = [](PoolSpec& spec, int left, int top, int width = -1, int height = -1) -> PoolSpec& {
    spec.left = left;
    spec.top = top;
    spec.width = width;
    spec.height = height;
    return spec;
  };

  ADD(DeviceImages, K::Image, 30);
  ADD(DeviceTitleLabels, K::Label, 30);
  ADD(DeviceStateLabels, K::Label, 30);
  ADD(DeviceQualityLabels, K::Label, 30).languageEntry = 33;
  at(ADD(DeviceQualityBars, K::Bar, 30), 0, 0, 85);
  ADD(DeviceDeleteButtons, K::Button, 30).languageEntry = 34;

  auto edit = [&](Pool pool, std::string_view name, int width) -> PoolSpec& {
    return at(add(pool, name, K::Edit, 3), 0, 0, width);
  };
  edit(Pool::QmsMacEdits, "QmsMacEdits", 165).readOnly = true;
  s.back().height = 19;
  edit(Pool::QmsIpEdits, "QmsIpEdits", 165);
  edit(Pool::QmsReceiverMacEdits, "QmsReceiverMacEdits", 165);
  edit(Pool::QmsReceiverIpEdits, "QmsReceiverIpEdits", 165);
  edit(Pool::QmsPort1Edits, "QmsPort1Edits", 80);
  edit(Pool::QmsPort2Edits, "QmsPort2Edits", 80);
  ADD(QmsMacLabels, K::Label, 3);
  ADD(QmsIpLabels, K::Label, 3);
  ADD(QmsReceiverMacLabels, K::Label, 3);
  ADD(QmsReceiverIpLabels, K::Label, 3);
  ADD(QmsTransferLabels, K::Label, 3);
  ADD(QmsPort1Labels, K::Label, 3);
  ADD(QmsPort2Labels, K::Label, 3);
  at(ADD(QmsTransferBoxes, K::Combo, 3), 0, 0, 165);
  ADD(QmsProtocolLabels, K::Label, 3);
  at(ADD(QmsProtocolBoxes, K::Combo, 3), 0, 0, 165);
  ADD(QmsSaveButtons, K::Button, 3);
  ADD(QmsCancelButtons, K::Button, 3);
  ADD(QmsResetButtons, K::Button, 3);
  edit(Pool::QmsPort3Edits, "QmsPort3Edits", 80);
  ADD(QmsPort3Labels, K::Label, 3);
  edit(Pool::QmsPort4Edits, "QmsPort4Edits", 80);
  ADD(QmsPort4Labels, K::Label, 3);
  edit(Pool::QmsPort5Edits, "QmsPort5Edits", 80);
  ADD(QmsPort5Labels, K::Label, 3);
  edit(Pool::QmsPort6Edits, "QmsPort6Edits", 80);
  ADD(QmsPort6Labels, K::Label, 3);
  edit(Pool::QmsPort7Edits, "QmsPort7Edits", 80);
  ADD(QmsPort7Labels, K::Label, 3);
  edit(Pool::QmsPort8Edits, "QmsPort8Edits", 80);
  ADD(QmsPort8Labels, K::Label, 3);
  edit(Pool::QmsSrcPortEdits, "QmsSrcPortEdits", 80);
  ADD(QmsSrcPortLabels, K::Label, 3);
  edit(Pool::QmsDstPortEdits, "QmsDstPortEdits", 80);
  ADD(QmsDstPortLabels, K::Label, 3);
  edit(Pool::QmsMaxLengthEdits, "QmsMaxLengthEdits", 165);
  ADD(QmsMaxLengthLabels, K::Label, 3);

  ADD(QbMsk1Labels, K::Label, 5).languageEntry = 29;
  ADD(QbMsk2Labels, K::Label, 5).languageEntry = 30;
  at(ADD(QbMsk1Edits, K::Edit, 5), 0, 0, 25);
  at(ADD(QbMsk2Edits, K::Edit, 5), 0, 0, 25);
  ADD(QbDetectButtons, K::Button, 5).languageEntry = 31;
  ADD(QbSaveMskButtons, K::Button, 5).languageEntry = 32;
  ADD(QbSyncLabels, K::Label, 5).languageEntry = 26;
  ADD(QbSyncValueLabels, K::Label, 5);

  // Settings panels: a button on the frame, the panel, and the panel's own controls.
  auto inPanel = [&](Pool pool, std::string_view name, K kind, int size, P parent, int left, int top,
                     int width, std::string_view caption) -> PoolSpec& {
    PoolSpec& spec = at(add(pool, name, kind, size, parent), left, top, width);
    spec.caption = caption;
    return spec;
  };
#define PANEL(pool, kind, left, top, width, caption) \
  inPanel(Pool::pool, #pool, kind, size, parent, left, top, width, caption)

  {
    int size = 3;
    P parent = P::Q7yPanel;
    ADD(Q7yPanelButtons, K::Button, 3);
    ADD(Q7yPanels, K::Panel, 3);
    PANEL(Q7yMacLabels, K::Label, 20, 10, -1, "MAC-адрес KORVID");
    PANEL(Q7yMacEdits, K::Edit, 20, 25, 165, "").readOnly = true;
    PANEL(Q7yIpLabels, K::Label, 20, 50, -1, "IP KORVID");
    PANEL(Q7yIpEdits, K::Edit, 20, 65, 165, "");
    PANEL(Q7yReceiverMacLabels, K::Label, 20, 90, -1, "MAC-адрес получателя данных");
    PANEL(Q7yReceiverMacEdits, K::Edit, 20, 105, 165, "");
    PANEL(Q7yReceiverIpLabels, K::Label, 20, 130, -1, "IP получателя данных");
    PANEL(Q7yReceiverIpEdits, K::Edit, 20, 145, 165, "");
    PANEL(Q7ySrcPortLabels, K::Label, 20, 170, -1, "Src Port");
    PANEL(Q7ySrcPortEdits, K::Edit, 20, 185, 80, "");
    PANEL(Q7yDstPortLabels, K::Label, 105, 170, -1, "Dst Port");
    PANEL(Q7yDstPortEdits, K::Edit, 105, 185, 80, "");
    PANEL(Q7yPort1Labels, K::Label, 20, 210, -1, "Port1");
    PANEL(Q7yPort1Edits, K::Edit, 20, 225, 80, "");
    PANEL(Q7yPort2Labels, K::Label, 105, 210, -1, "Port2");
    PANEL(Q7yPort2Edits, K::Edit, 105, 225, 80, "");
    PANEL(Q7yPort3Labels, K::Label, 20, 250, -1, "Port3");
    PANEL(Q7yPort3Edits, K::Edit, 20, 265, 80, "");
    PANEL(Q7yPort4Labels, K::Label, 105, 250, -1, "Port4");
    PANEL(Q7yPort4Edits, K::Edit, 105, 265, 80, "");
    PANEL(Q7yPort5Labels, K::Label, 20, 290, -1, "Port5");
    PANEL(Q7yPort5Edits, K::Edit, 20, 305, 80, "");
    PANEL(Q7yPort6Labels, K::Label, 105, 290, -1, "Port6");
    PANEL(Q7yPort6Edits, K::Edit, 105, 305, 80, "");
    PANEL(Q7yPort7Labels, K::Label, 20, 330, -1, "Port7");
    PANEL(Q7yPort7Edits, K::Edit, 20, 345, 80, "");
    PANEL(Q7yPort8Labels, K::Label, 105, 330, -1, "Port8");
    PANEL(Q7yPort8Edits, K::Edit, 105, 345, 80, "");
    PANEL(Q7yMaxLengthLabels, K::Label, 20, 370, -1, "Максимальная длина");
    PANEL(Q7yMaxLengthEdits, K::Edit, 20, 385, 165, "");
    PANEL(Q7yProtocolLabels, K::Label, 20, 410, -1, "Протокол");
    PANEL(Q7yProtocolBoxes, K::Combo, 20, 425, 165, "").items = {"Любой", "UDP", "TCP"};
    PANEL(Q7ySaveButtons, K::Button, 20, 450, 165, "СОХРАНИТЬ").height = 21;
    PANEL(Q7yCancelButtons, K::Button, 20, 475, 165, "ОТМЕНА").height = 21;
    PANEL(Q7yResetButtons, K::Button, 20, 500, 165, "СБРОС").height = 21;
    PANEL(Q7yDeleteButtons, K::Button, 20, 525, 165, "УДАЛИТЬ").height = 21;
  }
  {
    int size = 5;
    P parent = P::Frame;
    PANEL(QbxTransferLabels, K::Label, 20, 0, -1, "Передача данных");
    PANEL(QbxTransferBoxes, K::Combo, 20, 15, 165, "").items = {"USB", "Ethernet"};
    PANEL(QbxMacLabels, K::Label, 20, 40, -1, "MAC-адрес KORVID");
    PANEL(QbxMacEdits, K::Edit, 20, 55, 165, "").readOnly = true;
    PANEL(QbxIpLabels, K::Label, 20, 80, -1, "IP KORVID");
    PANEL(QbxIpEdits, K::Edit, 20, 95, 165, "");
    PANEL(QbxReceiverMacLabels, K::Label, 20, 120, -1, "MAC-адрес получателя данных");
    PANEL(QbxReceiverMacEdits, K::Edit, 20, 135, 165, "");
    PANEL(QbxReceiverIpLabels, K::Label, 20, 160, -1, "IP получателя данных");
    PANEL(QbxReceiverIpEdits, K::Edit, 20, 175, 165, "");
    PANEL(QbxSrcPortLabels, K::Label, 20, 200, -1, "Src Port");
    PANEL(QbxSrcPortEdits, K::Edit, 20, 215, 80, "");
    PANEL(QbxDstPortLabels, K::Label, 105, 200, -1, "Dst Port");
    PANEL(QbxDstPortEdits, K::Edit, 105, 215, 80, "");
    PANEL(QbxE1LengthLabels, K::Label, 100, 255, -1, "Длина линий E1");
    PANEL(QbxE1Line1Labels, K::Label, 100, 255, -1, "1:");
    PANEL(QbxE1Line1Boxes, K::Combo, 20, 270, 71, "").items = {"короткая", "длинная"};
    PANEL(QbxE1Line2Labels, K::Label, 100, 255, -1, "2:");
    PANEL(QbxE1Line2Boxes, K::Combo, 20, 270, 71, "").items = {"короткая", "длинная"};
    PANEL(QbxSaveButtons, K::Button, 20, 285, 165, "СОХРАНИТЬ").height = 21;
    PANEL(QbxCancelButtons, K::Button, 20, 310, 165, "ОТМЕНА").height = 21;
    PANEL(QbxResetButtons, K::Button, 20, 335, 165, "СБРОС").height = 21;
  }
  {
    int size = 5;
    P parent = P::QcxPanel;
    ADD(QcxPanelButtons, K::Button, 5);
    ADD(QcxPanels, K::Panel, 5);
    PANEL(QcxTransferLabels, K::Label, 20, 0, -1, "Передача данных");
    PANEL(QcxTransferBoxes, K::Combo, 20, 15, 165, "").items = {"USB", "Ethernet"};
    PANEL(QcxMacLabels, K::Label, 20, 40, -1, "MAC-адрес KORVID");
    PANEL(QcxMacEdits, K::Edit, 20, 55, 165, "").readOnly = true;
    PANEL(QcxIpLabels, K::Label, 20, 80, -1, "IP KORVID");
    PANEL(QcxIpEdits, K::Edit, 20, 95, 165, "");
    PANEL(QcxReceiverMacLabels, K::Label, 20, 120, -1, "MAC-адрес получателя данных");
    PANEL(QcxReceiverMacEdits, K::Edit, 20, 135, 165, "");
    PANEL(QcxReceiverIpLabels, K::Label, 20, 160, -1, "IP получателя данных");
    PANEL(QcxReceiverIpEdits, K::Edit, 20, 175, 165, "");
    PANEL(QcxSrcPortLabels, K::Label, 20, 200, -1, "Src Port");
    PANEL(QcxSrcPortEdits, K::Edit, 20, 215, 80, "");
    PANEL(QcxDstPortLabels, K::Label, 105, 200, -1, "Dst Port");
    PANEL(QcxDstPortEdits, K::Edit, 105, 215, 80, "");
    PANEL(QcxSaveButtons, K::Button, 20, 245, 165, "СОХРАНИТЬ").height = 21;
    PANEL(QcxCancelButtons, K::Button, 20, 270, 165, "ОТМЕНА").height = 21;
    PANEL(QcxResetButtons, K::Button, 20, 295, 165, "СБРОС").height = 21;
  }
  {
    int size = 5;
    P parent = P::Qt4Panel;
    ADD(Qt4PanelButtons, K::Button, 5);
    ADD(Qt4Panels, K::Panel, 5);
    PANEL(Qt4TransferLabels, K::Label, 18, 0, -1, "Передача данных");
    PANEL(Qt4TransferBoxes, K::Combo, 18, 15, 165, "").items = {"USB", "Ethernet"};
    PANEL(Qt4MacLabels, K::Label, 18, 40, -1, "MAC-адрес KORVID");
    PANEL(Qt4MacEdits, K::Edit, 18, 55, 165, "");
    PANEL(Qt4IpLabels, K::Label, 18, 80, -1, "IP KORVID");
    PANEL(Qt4IpEdits, K::Edit, 18, 95, 165, "");
    PANEL(Qt4ReceiverMacLabels, K::Label, 18, 120, -1, "MAC-адрес получателя данных");
    PANEL(Qt4ReceiverMacEdits, K::Edit, 18, 135, 165, "");
    PANEL(Qt4ReceiverIpLabels, K::Label, 18, 160, -1, "IP получателя данных");
    PANEL(Qt4ReceiverIpEdits, K::Edit, 18, 175, 165, "");
    PANEL(Qt4SrcPortLabels, K::Label, 18, 200, -1, "Src Port");
    PANEL(Qt4SrcPortEdits, K::Edit, 18, 215, 80, "");
    PANEL(Qt4DstPortLabels, K::Label, 105, 200, -1, "Dst Port");
    PANEL(Qt4DstPortEdits, K::Edit, 105, 215, 78, "");
    PANEL(Qt4SaveButtons, K::Button, 18, 245, 165, "СОХРАНИТЬ").height = 21;
    PANEL(Qt4CancelButtons, K::Button, 18, 270, 165, "ОТМЕНА").height = 21;
    PANEL(Qt4ResetButtons, K::Button, 18, 295, 165, "СБРОС").height = 21;
    static constexpr std::string_view kIn[] = {"Сообщение в линию 1 для вх.:", "Сообщение в линию 2 для вх.:",
                                               "Сообщение в линию 3 для вх.:", "Сообщение в линию 4 для вх.:"};
    static constexpr std::string_view kOut[] = {
        "Сообщение в линию 1 для исх. через", "Сообщение в линию 2 для исх. через",
        "Сообщение в линию 3 для исх. через", "Сообщение в линию 4 для исх. через"};
    static constexpr std::string_view kNames[4][10] = {
        {"Qt4InMessageLabels1", "Qt4InMessageEdits1", "Qt4InPlusButtons1", "Qt4InMinusButtons1",
         "Qt4OutMessageLabels1", "Qt4DelayEdits1", "Qt4DelayLabels1", "Qt4OutMessageEdits1",
         "Qt4OutPlusButtons1", "Qt4OutMinusButtons1"},
        {"Qt4InMessageLabels2", "Qt4InMessageEdits2", "Qt4InPlusButtons2", "Qt4InMinusButtons2",
         "Qt4OutMessageLabels2", "Qt4DelayEdits2", "Qt4DelayLabels2", "Qt4OutMessageEdits2",
         "Qt4OutPlusButtons2", "Qt4OutMinusButtons2"},
        {"Qt4InMessageLabels3", "Qt4InMessageEdits3", "Qt4InPlusButtons3", "Qt4InMinusButtons3",
         "Qt4OutMessageLabels3", "Qt4DelayEdits3", "Qt4DelayLabels3", "Qt4OutMessageEdits3",
         "Qt4OutPlusButtons3", "Qt4OutMinusButtons3"},
        {"Qt4InMessageLabels4", "Qt4InMessageEdits4", "Qt4InPlusButtons4", "Qt4InMinusButtons4",
         "Qt4OutMessageLabels4", "Qt4DelayEdits4", "Qt4DelayLabels4", "Qt4OutMessageEdits4",
         "Qt4OutPlusButtons4", "Qt4OutMinusButtons4"}};
    for (int n = 0; n < 4; ++n) {
      int b = 85 * n;
      auto pool = [n](int k) { return static_cast<Pool>(static_cast<int>(Pool::Qt4InMessageLabels1) + 10 * n + k); };
      inPanel(pool(0), kNames[n][0], K::Label, size, parent, 16, 325 + b, -1, kIn[n]);
      inPanel(pool(1), kNames[n][1], K::Edit, size, parent, 16, 340 + b, 173, "").readOnly = true;
      inPanel(pool(2), kNames[n][2], K::SpeedButton, size, parent, 192, 339 + b, 23, "+").height = 23;
      inPanel(pool(3), kNames[n][3], K::SpeedButton, size, parent, 215, 339 + b, 23, "-").height = 23;
      inPanel(pool(4), kNames[n][4], K::Label, size, parent, 16, 365 + b, -1, kOut[n]);
      inPanel(pool(5), kNames[n][5], K::Edit, size, parent, 206, 362 + b, 17, "").height = 10;
      inPanel(pool(6), kNames[n][6], K::Label, size, parent, 224, 365 + b, -1, "сек:");
      inPanel(pool(7), kNames[n][7], K::Edit, size, parent, 16, 385 + b, 173, "").readOnly = true;
      inPanel(pool(8), kNames[n][8], K::SpeedButton, size, parent, 192, 384 + b, 23, "+").height = 23;
      inPanel(pool(9), kNames[n][9], K::SpeedButton, size, parent, 215, 384 + b, 23, "-").height = 23;
    }
    PANEL(Qt4SaveMessagesButtons, K::Button, 16, 670, 165, "СОХРАНИТЬ СООБЩЕНИЯ").height = 21;
  }
#undef PANEL
#undef ADD
  return s;
}

}  // namespace

const std::vector<PoolSpec>& PoolSpecs() {
  static const std::vector<PoolSpec> specs = MakeSpecs();
  return specs;
}

const PoolSpec& SpecOf(Pool pool) {
  static const std::vector<const PoolSpec*> byPool = [] {
    std::vector<const PoolSpec*> v(kPoolCount, nullptr);
    for (const auto& spec : PoolSpecs()) v[static_cast<std::size_t>(spec.pool)] = &spec;
    return v;
  }();
  return *byPool[static_cast<std::size_t>(pool)];
}

PoolUse::PoolUse() {
  for (const auto& spec : PoolSpecs())
    used_[static_cast<std::size_t>(spec.pool)].assign(static_cast<std::size_t>(spec.size), false);
}

int PoolUse::FirstFree(Pool pool) const {
  const auto& slots = used_[static_cast<std::size_t>(pool)];
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (!slots[i]) return static_cast<int>(i);
  return -1;
}

bool PoolUse::InUse(Pool pool, int slot) const {
  const auto& slots = used_[static_cast<std::size_t>(pool)];
  return slot >= 0 && static_cast<std::size_t>(slot) < slots.size() && slots[static_cast<std::size_t>(slot)];
}

void PoolUse::Take(Pool pool, int slot) { used_[static_cast<std::size_t>(pool)].at(static_cast<std::size_t>(slot)) = true; }
void PoolUse::Release(Pool pool, int slot) { used_[static_cast<std::size_t>(pool)].at(static_cast<std::size_t>(slot)) = false; }

}  // namespace vl::console
