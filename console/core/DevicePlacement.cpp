#include "console/core/DevicePlacement.h"

#include "console/core/LinesState.h"

namespace vl::console {
namespace {

char At(const std::string& serial, std::size_t oneBased) {
  return serial.size() >= oneBased ? serial[oneBased - 1] : '\0';
}

// The pools a family's block draws a free control from.
std::vector<Pool> NeededPools(char family, bool extended, bool qt4) {
  std::vector<Pool> pools = {Pool::DeviceImages, Pool::DeviceTitleLabels};
  if (family != '7') {
    pools.insert(pools.end(), {Pool::DeviceStateLabels, Pool::DeviceQualityLabels,
                               Pool::DeviceQualityBars, Pool::DeviceDeleteButtons});
  }
  auto range = [&pools](Pool first, Pool last) {
    for (int p = static_cast<int>(first); p <= static_cast<int>(last); ++p) pools.push_back(static_cast<Pool>(p));
  };
  switch (family) {
    case 'M': range(Pool::QmsMacEdits, Pool::QmsMaxLengthLabels); break;
    case 'B':
      range(Pool::QbMsk1Labels, Pool::QbSyncValueLabels);
      if (extended) pools.push_back(Pool::QbxMacEdits);
      break;
    case 'T':
      if (qt4) pools.push_back(Pool::Qt4PanelButtons);
      break;
    case 'C':
      if (extended) pools.push_back(Pool::QcxPanelButtons);
      break;
    case '7': pools.push_back(Pool::Q7yPanelButtons); break;
    default: break;
  }
  return pools;
}

class Planner {
 public:
  Planner(const PlacementInput& in, const PoolUse& pools, PlacementPlan& plan)
      : in_(in), pools_(pools), plan_(plan), T(in.top), W(in.frameWidth) {}

  // Takes the first free control of the pool (not yet taken by this plan).
  PlacedControl& Take(Pool pool, char letter) {
    int slot = -1;
    int size = SpecOf(pool).size;
    for (int s = 0; s < size; ++s) {
      if (pools_.InUse(pool, s) || TakenHere(pool, s)) continue;
      slot = s;
      break;
    }
    return At(pool, slot, letter);
  }
  // The control at a known slot.
  PlacedControl& At(Pool pool, int slot, char letter) {
    PlacedControl c;
    c.pool = pool;
    c.slot = slot;
    if (letter != 0) c.name = std::string(1, letter) + in_.serial;
    plan_.controls.push_back(std::move(c));
    return plan_.controls.back();
  }
  // A control renamed in Cyrillic: the letter in UTF-8.
  PlacedControl& TakeNamed(Pool pool, const char* letterUtf8) {
    PlacedControl& c = Take(pool, 0);
    c.name = std::string(letterUtf8) + in_.serial;
    return c;
  }
  // A field of a reused slot that must start empty.
  void Clear(Pool pool, int slot) {
    PlacedControl& c = At(pool, slot, 0);
    c.inUse = false;
    if (SpecOf(pool).kind == ControlKind::Combo) c.itemIndex = 0;
    else c.text = "";
  }
  void ClearEdits(Pool first, Pool last, int slot) {
    for (int p = static_cast<int>(first); p <= static_cast<int>(last); ++p) {
      auto kind = SpecOf(static_cast<Pool>(p)).kind;
      if (kind == ControlKind::Edit || kind == ControlKind::Combo) Clear(static_cast<Pool>(p), slot);
    }
  }
  void Enable(Pool first, Pool last, int slot, bool enabled) {
    for (int p = static_cast<int>(first); p <= static_cast<int>(last); ++p) {
      PlacedControl& c = At(static_cast<Pool>(p), slot, 0);
      c.inUse = false;
      c.enabled = enabled;
    }
  }
  std::string Entry(int n) const { return in_.entry ? in_.entry(n) : std::string(); }

 private:
  bool TakenHere(Pool pool, int slot) const {
    for (const auto& c : plan_.controls)
      if (c.pool == pool && c.slot == slot && c.inUse) return true;
    return false;
  }

  const PlacementInput& in_;
  const PoolUse& pools_;
  PlacementPlan& plan_;

 public:
  const int T;
  const int W;
};

void PlaceQms(Planner& p, const PlacementInput& in, bool rights) {
  struct Field {
    Pool label, edit;
    const char* labelLetter;
    const char* editLetter;
    const char* caption;
    int labelTop, editTop, left;
  };
  const int W = p.W;
  const Field fields[] = {
      {Pool::QmsMacLabels, Pool::QmsMacEdits, "c", "o", "MAC-адрес KORVID", 40, 55, W - 244},
      {Pool::QmsIpLabels, Pool::QmsIpEdits, "e", "q", "IP KORVID", 82, 97, W - 244},
      {Pool::QmsReceiverMacLabels, Pool::QmsReceiverMacEdits, "f", "r", "MAC-адрес получателя данных", 124, 139, W - 244},
      {Pool::QmsReceiverIpLabels, Pool::QmsReceiverIpEdits, "g", "s", "IP получателя данных", 166, 181, W - 244},
      {Pool::QmsPort1Labels, Pool::QmsPort1Edits, "а", "б", "Port1", 208, 223, W - 244},
      {Pool::QmsPort2Labels, Pool::QmsPort2Edits, "д", "е", "Port2", 208, 223, W - 159},
      {Pool::QmsPort3Labels, Pool::QmsPort3Edits, "и", "к", "Port3", 250, 265, W - 244},
      {Pool::QmsPort4Labels, Pool::QmsPort4Edits, "н", "о", "Port4", 250, 265, W - 159},
      {Pool::QmsPort5Labels, Pool::QmsPort5Edits, "с", "т", "Port5", 292, 307, W - 244},
      {Pool::QmsPort6Labels, Pool::QmsPort6Edits, "х", "ц", "Port6", 292, 307, W - 159},
      {Pool::QmsPort7Labels, Pool::QmsPort7Edits, "й", "э", "Port7", 334, 349, W - 244},
      {Pool::QmsPort8Labels, Pool::QmsPort8Edits, "А", "Б", "Port8", 334, 349, W - 159},
      {Pool::QmsSrcPortLabels, Pool::QmsSrcPortEdits, "Д", "Е", "Src Port", 376, 391, W - 244},
      {Pool::QmsDstPortLabels, Pool::QmsDstPortEdits, "В", "Г", "Dst Port", 376, 391, W - 159},
      {Pool::QmsMaxLengthLabels, Pool::QmsMaxLengthEdits, "Ж", "З", "Максимальная длина", 418, 433, W - 244},
  };
  const int T = p.T;
  for (const auto& f : fields) {
    PlacedControl& label = p.TakeNamed(f.label, f.labelLetter);
    label.left = f.left;
    label.top = T + f.labelTop;
    label.enabled = in.connected;
    label.text = f.caption;
    label.visible = true;
    PlacedControl& edit = p.TakeNamed(f.edit, f.editLetter);
    edit.left = f.left;
    edit.top = T + f.editTop;
    edit.enabled = in.connected;
    edit.text = "";
    edit.visible = true;
  }
  auto take = [&](Pool pool, const char* letter, int top) -> PlacedControl& {
    PlacedControl& c = p.TakeNamed(pool, letter);
    c.left = W - 244;
    c.top = T + top;
    c.enabled = in.connected;
    c.visible = true;
    return c;
  };
  take(Pool::QmsTransferLabels, "h", 458).text = "Передача данных";
  PlacedControl& transfer = take(Pool::QmsTransferBoxes, "t", 479);
  transfer.itemsIfEmpty = {"USB", "Ethernet"};
  transfer.itemIndex = 0;
  take(Pool::QmsProtocolLabels, "Ъ", 504).text = "Протокол";
  PlacedControl& protocol = take(Pool::QmsProtocolBoxes, "Ь", 525);
  protocol.itemsIfEmpty = {"Любой", "UDP", "TCP"};
  protocol.itemIndex = 0;
  const std::pair<Pool, std::pair<const char*, const char*>> buttons[] = {
      {Pool::QmsSaveButtons, {"u", "СОХРАНИТЬ"}},
      {Pool::QmsCancelButtons, {"x", "ОТМЕНА"}},
      {Pool::QmsResetButtons, {"И", "СБРОС"}}};
  int top = 550;
  for (const auto& [pool, named] : buttons) {
    PlacedControl& b = take(pool, named.first, top);
    b.text = named.second;
    b.width = 165;
    b.height = 21;
    b.enabled = rights && in.connected;
    top += 25;
  }
}

void PlaceQb(Planner& p, const PlacementInput& in, bool rights) {
  const int T = p.T, W = p.W;
  auto take = [&](Pool pool, char letter, int top, int left) -> PlacedControl& {
    PlacedControl& c = p.Take(pool, letter);
    c.left = left;
    c.top = T + top;
    c.enabled = in.connected;
    c.visible = true;
    return c;
  };
  take(Pool::QbMsk1Labels, 'c', 52, W - 244);
  take(Pool::QbMsk2Labels, 'd', 72, W - 244);
  PlacedControl& e1 = take(Pool::QbMsk1Edits, 'e', 50, W - 204);
  e1.text = "";
  e1.height = 18;
  PlacedControl& e2 = take(Pool::QbMsk2Edits, 'f', 70, W - 204);
  e2.text = "";
  e2.height = 18;
  PlacedControl& detect = take(Pool::QbDetectButtons, 'a', 92, W - 244);
  detect.width = 165;
  detect.height = 21;
  detect.enabled = rights && in.connected && in.atLogin;
  PlacedControl& save = take(Pool::QbSaveMskButtons, 's', 115, W - 244);
  save.width = 165;
  save.height = 21;
  save.enabled = rights && in.connected;
  take(Pool::QbSyncLabels, 'j', 32, W - 244).height = 22;
  PlacedControl& sync = take(Pool::QbSyncValueLabels, 'k', 32, W - 154);
  sync.height = 22;
  sync.text = p.Entry(in.atLogin ? 27 : 28);
  sync.color = in.atLogin ? kGreen : kRed;
}

void PlaceQbx(Planner& p, const PlacementInput& in, const PoolUse& pools) {
  const int T = p.T, W = p.W;
  int s = pools.FirstFree(Pool::QbxMacEdits);
  struct Row {
    Pool pool;
    char letter;
    int top, left;
  };
  const Row rows[] = {
      {Pool::QbxTransferLabels, 0, 190, W - 244},    {Pool::QbxTransferBoxes, 0, 205, W - 244},
      {Pool::QbxMacLabels, 0, 230, W - 244},         {Pool::QbxMacEdits, 'q', 245, W - 244},
      {Pool::QbxIpLabels, 0, 270, W - 244},          {Pool::QbxIpEdits, 0, 285, W - 244},
      {Pool::QbxReceiverMacLabels, 0, 310, W - 244}, {Pool::QbxReceiverMacEdits, 0, 325, W - 244},
      {Pool::QbxReceiverIpLabels, 0, 350, W - 244},  {Pool::QbxReceiverIpEdits, 0, 365, W - 244},
      {Pool::QbxSrcPortLabels, 0, 390, W - 244},     {Pool::QbxSrcPortEdits, 0, 405, W - 244},
      {Pool::QbxDstPortLabels, 0, 390, W - 159},     {Pool::QbxDstPortEdits, 0, 405, W - 159},
      {Pool::QbxE1LengthLabels, 0, 430, W - 244},    {Pool::QbxE1Line1Labels, 0, 449, W - 244},
      {Pool::QbxE1Line1Boxes, 0, 445, W - 234},      {Pool::QbxE1Line2Labels, 0, 449, W - 160},
      {Pool::QbxE1Line2Boxes, 0, 445, W - 150},      {Pool::QbxSaveButtons, 'r', 475, W - 244},
      {Pool::QbxCancelButtons, 't', 500, W - 244},   {Pool::QbxResetButtons, 'u', 525, W - 244},
  };
  for (const auto& r : rows) {
    PlacedControl& c = p.At(r.pool, s, r.letter);
    c.top = T + r.top;
    c.left = r.left;
    c.enabled = in.connected;
    c.visible = true;
    auto kind = SpecOf(r.pool).kind;
    if (kind == ControlKind::Edit) c.text = "";
    if (kind == ControlKind::Combo) c.itemIndex = 0;
  }
}

void PlaceQt4(Planner& p, const PlacementInput& in, const PoolUse& pools) {
  const int T = p.T, W = p.W;
  int s = pools.FirstFree(Pool::Qt4PanelButtons);
  bool networked = At(in.serial, 11) == 'X';
  PlacedControl& button = p.At(Pool::Qt4PanelButtons, s, 'a');
  button.text = "ПАРАМЕТРЫ";
  button.top = T + 52;
  button.left = W - 154;
  button.width = 75;
  button.height = 20;
  button.visible = true;
  PlacedControl& panel = p.At(Pool::Qt4Panels, s, 'c');
  panel.text = "";
  panel.top = T + 79;
  panel.left = W - 262;
  panel.width = 245;
  panel.height = 700;
  panel.visible = false;
  const std::pair<Pool, char> names[] = {
      {Pool::Qt4InPlusButtons1, 'o'},  {Pool::Qt4InMinusButtons1, 't'},  {Pool::Qt4OutPlusButtons1, 'i'},
      {Pool::Qt4OutMinusButtons1, 'h'}, {Pool::Qt4InPlusButtons2, 'p'},  {Pool::Qt4InMinusButtons2, 'u'},
      {Pool::Qt4OutPlusButtons2, 'b'},  {Pool::Qt4OutMinusButtons2, 'l'}, {Pool::Qt4InPlusButtons3, 'r'},
      {Pool::Qt4InMinusButtons3, 'x'},  {Pool::Qt4OutPlusButtons3, 'c'},  {Pool::Qt4OutMinusButtons3, 'j'},
      {Pool::Qt4InPlusButtons4, 's'},   {Pool::Qt4InMinusButtons4, 'y'},  {Pool::Qt4OutPlusButtons4, 'g'},
      {Pool::Qt4OutMinusButtons4, 'k'}, {Pool::Qt4SaveMessagesButtons, 'q'}, {Pool::Qt4SaveButtons, 'd'},
      {Pool::Qt4ResetButtons, 'e'},     {Pool::Qt4CancelButtons, 'f'}};
  for (const auto& [pool, letter] : names) p.At(pool, s, letter).inUse = false;
  p.ClearEdits(Pool::Qt4TransferLabels, Pool::Qt4SaveMessagesButtons, s);
  if (!networked || !in.connected) {
    const Pool network[] = {Pool::Qt4MacLabels, Pool::Qt4IpLabels, Pool::Qt4ReceiverMacLabels,
                            Pool::Qt4ReceiverIpLabels, Pool::Qt4TransferLabels, Pool::Qt4SrcPortLabels,
                            Pool::Qt4DstPortLabels, Pool::Qt4TransferBoxes, Pool::Qt4MacEdits,
                            Pool::Qt4IpEdits, Pool::Qt4ReceiverMacEdits, Pool::Qt4ReceiverIpEdits,
                            Pool::Qt4SrcPortEdits, Pool::Qt4DstPortEdits, Pool::Qt4SaveButtons,
                            Pool::Qt4CancelButtons, Pool::Qt4ResetButtons};
    for (Pool pool : network) {
      PlacedControl& c = p.At(pool, s, 0);
      c.inUse = false;
      c.enabled = false;
    }
  }
}

void PlaceQcx(Planner& p, const PlacementInput& in, const PoolUse& pools) {
  const int T = p.T, W = p.W;
  int s = pools.FirstFree(Pool::QcxPanelButtons);
  PlacedControl& button = p.At(Pool::QcxPanelButtons, s, 'a');
  button.text = "ПАРАМЕТРЫ";
  button.top = T + 52;
  button.left = W - 154;
  button.width = 75;
  button.height = 20;
  button.visible = true;
  PlacedControl& panel = p.At(Pool::QcxPanels, s, 'c');
  panel.text = "";
  panel.top = T + 79;
  panel.left = in.windowWidth - 534;
  panel.width = 241;
  panel.height = 650;
  panel.visible = false;
  p.At(Pool::QcxSaveButtons, s, 'd').inUse = false;
  p.At(Pool::QcxResetButtons, s, 'e').inUse = false;
  p.At(Pool::QcxCancelButtons, s, 'f').inUse = false;
  p.ClearEdits(Pool::QcxTransferLabels, Pool::QcxResetButtons, s);
  p.Enable(Pool::QcxTransferLabels, Pool::QcxResetButtons, s, in.connected);
}

void PlaceQ7y(Planner& p, const PlacementInput& in, const PoolUse& pools) {
  const int T = p.T, W = p.W;
  int s = pools.FirstFree(Pool::Q7yPanelButtons);
  PlacedControl& button = p.At(Pool::Q7yPanelButtons, s, 'a');
  button.text = "параметры";
  button.top = T + 3;
  button.left = W - 124;
  button.width = 70;
  button.height = 16;
  button.visible = true;
  PlacedControl& panel = p.At(Pool::Q7yPanels, s, 'c');
  panel.text = "";
  panel.top = T + 19;
  panel.left = in.windowWidth - 534;
  panel.width = 241;
  panel.height = 550;
  panel.visible = false;
  p.At(Pool::Q7ySaveButtons, s, 'd').inUse = false;
  p.At(Pool::Q7yResetButtons, s, 'e').inUse = false;
  p.At(Pool::Q7yCancelButtons, s, 'f').inUse = false;
  p.At(Pool::Q7yDeleteButtons, s, 'g').inUse = false;
  p.ClearEdits(Pool::Q7yMacLabels, Pool::Q7yDeleteButtons, s);
}

void PlaceTail(Planner& p, const PlacementInput& in, char family, bool rights) {
  const int T = p.T, W = p.W;
  PlacedControl& state = p.Take(Pool::DeviceStateLabels, 'i');
  state.top = T + 13;
  state.left = W - 117;
  state.text = p.Entry(in.connected ? 25 : 24);
  state.color = in.connected ? kGreen : kRed;
  state.visible = true;
  bool qualityOn = family == 'B' ? in.connected && in.atLogin : in.connected;
  int captionTop = family == 'M' ? 639 : family == 'B' ? 145 : 33;
  int barTop = family == 'M' ? 635 : family == 'B' ? 141 : 29;
  int deleteTop = family == 'M' ? 663 : family == 'B' ? 165 : 52;
  PlacedControl& caption = p.Take(Pool::DeviceQualityLabels, 'l');
  caption.top = T + captionTop;
  caption.left = W - 244;
  caption.enabled = qualityOn;
  caption.visible = true;
  PlacedControl& bar = p.Take(Pool::DeviceQualityBars, 'm');
  bar.top = T + barTop;
  bar.left = W - 124;
  bar.enabled = qualityOn;
  bar.position = qualityOn ? 100 : 0;
  bar.visible = true;
  PlacedControl& del = p.Take(Pool::DeviceDeleteButtons, 'n');
  del.top = T + deleteTop;
  del.left = W - 245;
  del.width = 80;
  del.height = 20;
  del.enabled = rights;
  del.visible = true;
}

int PictureHeight(char family) {
  switch (family) {
    case 'T': return 81;
    case 'C': return 161;
    case 'B': return 601;
    case 'M': return 801;
    case '7': return 21;
    default: return 0;
  }
}

}  // namespace

PlacementPlan PlanDevicePanel(const PlacementInput& in, const PoolUse& pools) {
  PlacementPlan plan;
  char family = At(in.serial, 9);
  bool extended = At(in.serial, 11) == 'X';
  bool qt4 = family == 'T' && At(in.serial, 10) == '4';
  plan.lines = LinesOfFamily(in.serial);
  plan.blockHeight = plan.lines * kRowPitch;
  if (PictureHeight(family) == 0) {
    plan.refusal = "unknown device family of " + in.serial;
    return plan;
  }
  for (Pool pool : NeededPools(family, extended, qt4)) {
    if (pools.FirstFree(pool) < 0) {
      plan.refusal = "device limit reached: no free " + std::string(SpecOf(pool).name) + " for " + in.serial;
      return plan;
    }
  }
  plan.placed = true;
  plan.pictureHeight = PictureHeight(family);
  bool rights = in.mayChangeSettings;
  Planner p(in, pools, plan);

  int picture = pools.FirstFree(Pool::DeviceImages);
  PlacedControl& title = p.At(Pool::DeviceTitleLabels, picture, 'b');
  title.left = in.frameWidth - 244;
  title.top = in.top + (family == '7' ? 4 : 13);
  title.text = p.Entry(23) + "  " + in.serial.substr(7, 8);
  title.visible = true;

  switch (family) {
    case 'M': PlaceQms(p, in, rights); break;
    case 'B':
      PlaceQb(p, in, rights);
      if (extended) PlaceQbx(p, in, pools);
      break;
    case 'T':
      if (qt4) PlaceQt4(p, in, pools);
      break;
    case '7': PlaceQ7y(p, in, pools); break;
    case 'C':
      if (extended) PlaceQcx(p, in, pools);
      break;
  }
  PlacedControl& image = p.At(Pool::DeviceImages, picture, 'z');
  image.left = in.frameWidth - 259;
  image.top = in.top;
  image.width = 242;
  image.height = plan.pictureHeight;
  image.visible = true;
  if (family != '7') PlaceTail(p, in, family, rights);
  return plan;
}

void TakeControls(PoolUse& pools, const PlacementPlan& plan) {
  for (const auto& c : plan.controls)
    if (c.inUse && c.slot >= 0) pools.Take(c.pool, c.slot);
}

}  // namespace vl::console
