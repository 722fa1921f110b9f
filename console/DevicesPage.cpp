#include "console/DevicesPage.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QToolButton>

#include "console/DevicePictures.h"
#include "console/WhiteBackground.h"
#include "console/core/ConsoleLog.h"

namespace vl::console {
namespace {

const QColor kBusyGreen(170, 235, 170);
constexpr int kRowHeight = 20;

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

void SetControlText(QWidget* w, const QString& text) {
  if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
  else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
  else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
}

// A cell of the lines grid: its fill over the whole cell (column 0 keeps a 2-pixel strip at
// its left), the text 4 pixels in from the left and 2 down from the top.
class LineCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QRect fill = option.rect;
    if (index.column() == 0) fill.setLeft(fill.left() + 2);
    const QVariant background = index.data(Qt::BackgroundRole);
    painter->fillRect(fill, background.canConvert<QBrush>() ? background.value<QBrush>() : QBrush(Qt::white));
    const QVariant foreground = index.data(Qt::ForegroundRole);
    painter->setPen(foreground.canConvert<QBrush>() ? foreground.value<QBrush>().color() : QColor(Qt::black));
    painter->setFont(option.font);
    painter->drawText(option.rect.adjusted(4, 2, -1, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
  }
};

}  // namespace

DevicesPage::DevicesPage(QWidget* parent) : QScrollArea(parent) {
  setObjectName("Frame11");
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setStyleSheet("QScrollArea { background: white; }");
  content_ = new QWidget;
  content_->setObjectName("Frame11Content");
  SetWhiteBackground(content_);
  setWidget(content_);

  conf_ = new QTableWidget(4, 5, content_);
  conf_->setObjectName("Conf");
  conf_->horizontalHeader()->hide();
  conf_->verticalHeader()->hide();
  conf_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  conf_->verticalHeader()->setMinimumSectionSize(kRowHeight);
  conf_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  conf_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  conf_->setFrameShape(QFrame::NoFrame);
  conf_->setSelectionMode(QAbstractItemView::SingleSelection);
  conf_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  conf_->setStyleSheet(QStringLiteral("QTableWidget { gridline-color: rgb(222,232,232); }"));
  conf_->setItemDelegate(new LineCellDelegate(conf_));
  const int widths[] = {65, 106, 47, 96, 125};
  for (int c = 0; c < 5; ++c) conf_->setColumnWidth(c, widths[c]);
  conf_->setGeometry(0, 0, 465, 0);
}

QWidget* DevicesPage::MakeControl(const PoolSpec& spec, int slot) {
  QWidget* parent = content_;
  switch (spec.parent) {
    case ControlParent::Q7yPanel: parent = Control(Pool::Q7yPanels, slot); break;
    case ControlParent::QcxPanel: parent = Control(Pool::QcxPanels, slot); break;
    case ControlParent::Qt4Panel: parent = Control(Pool::Qt4Panels, slot); break;
    case ControlParent::Frame: break;
  }
  QWidget* w = nullptr;
  QString caption = QString::fromUtf8(spec.caption.data(), static_cast<int>(spec.caption.size()));
  switch (spec.kind) {
    case ControlKind::Image: w = new QLabel(parent); break;
    case ControlKind::Label: w = new QLabel(caption, parent); break;
    case ControlKind::Edit: {
      auto* e = new QLineEdit(parent);
      e->setReadOnly(spec.readOnly);
      w = e;
      break;
    }
    case ControlKind::Button: {
      auto* b = new QPushButton(caption, parent);
      b->setFlat(true);
      b->setStyleSheet(QStringLiteral("QPushButton { background: rgb(222,232,232); border: 1px solid rgb(190,200,200); }"
                                      "QPushButton:disabled { color: grey; }"));
      w = b;
      break;
    }
    case ControlKind::SpeedButton: {
      auto* b = new QToolButton(parent);
      b->setText(caption);
      if (caption == "-") b->setFont(QFont("Lucida Console", 12));
      w = b;
      break;
    }
    case ControlKind::Combo: {
      auto* c = new QComboBox(parent);
      for (auto item : spec.items) c->addItem(QString::fromUtf8(item.data(), static_cast<int>(item.size())));
      if (!spec.items.empty()) c->setCurrentIndex(0);
      w = c;
      break;
    }
    case ControlKind::Bar: {
      auto* b = new QProgressBar(parent);
      b->setRange(0, 100);
      b->setValue(100);
      b->setTextVisible(false);
      b->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid rgb(127,157,185); background: white; }"
                                      "QProgressBar::chunk { background: rgb(0,128,0); }"));
      b->setFixedHeight(14);
      w = b;
      break;
    }
    case ControlKind::Panel: {
      auto* f = new QFrame(parent);
      f->setFrameShape(QFrame::Panel);
      f->setFrameShadow(QFrame::Sunken);
      SetWhiteBackground(f);
      f->resize(0, 0);
      w = f;
      break;
    }
  }
  w->setObjectName(QString::fromUtf8(spec.name.data(), static_cast<int>(spec.name.size())) + "_" +
                   QString::number(slot));
  QFont font = w->font();
  if (spec.kind != ControlKind::SpeedButton || caption != "-") {
    font.setPointSize(7);
    w->setFont(font);
  }
  w->move(spec.left, spec.top);
  if (spec.width > 0 || spec.height > 0)
    w->resize(spec.width > 0 ? spec.width : w->sizeHint().width(), spec.height > 0 ? spec.height : w->sizeHint().height());
  else
    w->adjustSize();
  // Controls inside a panel are always shown; the panel carries the state.
  w->setVisible(spec.parent != ControlParent::Frame);
  return w;
}

void DevicesPage::CreateDeviceControls() {
  if (created_) return;
  created_ = true;
  searchImage_ = new QLabel(content_);
  searchImage_->setObjectName("SearchImage");
  searchImage_->setPixmap(DevicePicture('7', 242, 81));
  searchImage_->resize(242, 81);
  searchImage_->hide();
  auto* search = new QPushButton(QStringLiteral("поиск"), content_);
  search->setObjectName("SearchButton");
  search->resize(80, 16);
  search->hide();
  for (const auto& spec : PoolSpecs()) {
    auto& pool = pools_[static_cast<std::size_t>(spec.pool)];
    for (int slot = 0; slot < spec.size; ++slot) pool.push_back(MakeControl(spec, slot));
  }
}

QWidget* DevicesPage::Control(Pool pool, int slot) const {
  const auto& p = pools_[static_cast<std::size_t>(pool)];
  if (slot < 0 || static_cast<std::size_t>(slot) >= p.size()) return nullptr;
  return p[static_cast<std::size_t>(slot)];
}

int DevicesPage::SlotOf(const std::string& serial, Pool pool) const {
  auto it = slots_.find(serial);
  if (it == slots_.end()) return -1;
  auto s = it->second.find(pool);
  return s == it->second.end() ? -1 : s->second;
}

void DevicesPage::RemoveDeviceBlock(const std::string& serial) {
  auto it = slots_.find(serial);
  if (it == slots_.end()) return;
  QWidget* picture = ControlOf(serial, Pool::DeviceImages);
  const int top = picture ? picture->y() : 0;  // the first block's picture stands at -1
  const int pitch = picture ? picture->height() - 1 : 0;
  std::map<Pool, int> taken = it->second;
  // A QT4, QCX, QBX or Q7Y block holds one slot of every pool of its family.
  auto family = [&](Pool first, Pool last, Pool anchor) {
    auto a = taken.find(anchor);
    if (a == taken.end()) return;
    for (int p = static_cast<int>(first); p <= static_cast<int>(last); ++p) taken.emplace(static_cast<Pool>(p), a->second);
  };
  family(Pool::Q7yPanelButtons, Pool::Q7yDeleteButtons, Pool::Q7yPanelButtons);
  family(Pool::QbxTransferLabels, Pool::QbxResetButtons, Pool::QbxMacEdits);
  family(Pool::QcxPanelButtons, Pool::QcxResetButtons, Pool::QcxPanelButtons);
  family(Pool::Qt4PanelButtons, Pool::Qt4SaveMessagesButtons, Pool::Qt4PanelButtons);
  for (const auto& [pool, slot] : taken) {
    // Controls inside a panel go with their panel.
    if (QWidget* w = Control(pool, slot); w != nullptr && SpecOf(pool).parent == ControlParent::Frame) w->hide();
    use_.Release(pool, slot);
  }
  slots_.erase(it);
  lamps_.erase(serial);
  if (picture != nullptr) {
    for (QWidget* child : content_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (child != conf_ && child->y() > top) child->move(child->x(), child->y() - pitch);
    nextPanelTop_ -= pitch;
  }
  UpdateContentSize();
}

std::string DevicesPage::SerialAt(Pool pool, int slot) const {
  for (const auto& [serial, taken] : slots_) {
    auto it = taken.find(pool);
    if (it != taken.end() && it->second == slot) return serial;
  }
  return {};
}

QWidget* DevicesPage::ControlOf(const std::string& serial, Pool pool) const {
  return Control(pool, SlotOf(serial, pool));
}

void DevicesPage::Apply(const PlacedControl& c, char family) {
  QWidget* w = Control(c.pool, c.slot);
  if (w == nullptr) return;
  if (!c.name.empty()) w->setObjectName(Q(c.name));
  if (c.itemIndex || !c.itemsIfEmpty.empty()) {
    if (auto* box = qobject_cast<QComboBox*>(w)) {
      if (box->count() == 0)
        for (const auto& item : c.itemsIfEmpty) box->addItem(Q(item));
      if (c.itemIndex) box->setCurrentIndex(*c.itemIndex);
    }
  }
  if (c.text) SetControlText(w, Q(*c.text));
  if (c.color) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgb(*c.color));
    w->setPalette(pal);
  }
  if (c.position) {
    if (auto* bar = qobject_cast<QProgressBar*>(w)) bar->setValue(*c.position);
  }
  if (c.pool == Pool::DeviceImages && c.height) {
    static_cast<QLabel*>(w)->setPixmap(DevicePicture(family, c.width.value_or(242), *c.height));
    lamps_.erase(c.name.size() > 1 ? c.name.substr(1) : std::string());
  }
  if (c.left || c.top) w->move(c.left.value_or(w->x()), c.top.value_or(w->y()));
  if (c.width || c.height) w->resize(c.width.value_or(w->width()), c.height.value_or(w->height()));
  else if (c.text && qobject_cast<QLabel*>(w)) w->adjustSize();
  if (c.enabled) w->setEnabled(*c.enabled);
  if (c.visible) w->setVisible(*c.visible);
}

bool DevicesPage::AddDevicePanel(const std::string& serial, bool connected, bool atLogin,
                                 bool mayChangeSettings, int firstRow, int windowWidth,
                                 const std::function<std::string(int)>& entry) {
  PlacementInput in;
  in.serial = serial;
  in.connected = connected;
  in.atLogin = atLogin;
  in.mayChangeSettings = mayChangeSettings;
  // Blocks sit beside their rows, so a device without a block leaves no gap behind.
  in.top = -1 + kRowPitch * firstRow;
  in.frameWidth = width();
  in.windowWidth = windowWidth;
  in.entry = entry;
  PlacementPlan plan = PlanDevicePanel(in, use_);
  if (lastWidth_ < 0) lastWidth_ = width();  // later resizes move blocks from here
  nextPanelTop_ = in.top + plan.blockHeight;
  if (!plan.placed) {
    Log("devices", plan.refusal);
    return false;
  }
  if (searchImage_ != nullptr && searchImage_->isVisible()) searchImage_->hide();
  TakeControls(use_, plan);
  char family = serial.size() > 8 ? serial[8] : '\0';
  auto& mine = slots_[serial];
  for (const auto& c : plan.controls) {
    Apply(c, family);
    if (c.inUse || !mine.count(c.pool)) mine[c.pool] = c.slot;
  }
  UpdateContentSize();
  return true;
}

void DevicesPage::RefreshGrid(const LinesState& lines, const LanguageState& language) {
  QSignalBlocker block(conf_);
  int rows = std::max(lines.RowCount(), 1);
  conf_->setRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    conf_->setRowHeight(r, kRowHeight);
    bool real = r < lines.RowCount();
    const LineRow empty;
    const LineRow& row = real ? lines.Rows()[static_cast<std::size_t>(r)] : empty;
    QString texts[5] = {real ? Q(language.Entry(r == lines.listenRow ? 17 : 18)) : QString(), Q(row.name),
                        Q(row.line), Q(row.number), Q(row.direction)};
    for (int c = 0; c < 5; ++c) {
      QTableWidgetItem* item = conf_->item(r, c);
      if (item == nullptr) {
        item = new QTableWidgetItem;
        conf_->setItem(r, c, item);
      }
      item->setText(texts[c]);
      item->setForeground(real && lines.IsOnline(r) ? QColor(Qt::black) : QColor(Qt::gray));
      item->setBackground(real && lines.IsBusy(r) && c != 0 ? kBusyGreen : QColor(Qt::white));
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | (c == 1 && real && namesEditable_ ? Qt::ItemIsEditable : Qt::NoItemFlags));
    }
  }
  conf_->resize(conf_->width(), lines.RowCount() * kRowHeight);
  UpdateContentSize();

  std::map<std::string, std::vector<bool>> online;
  for (int r = 0; r < lines.RowCount(); ++r)
    online[lines.Rows()[static_cast<std::size_t>(r)].serial].push_back(lines.IsOnline(r));
  for (const auto& [serial, lamps] : online) ShowLamps(serial, lamps);
}

void DevicesPage::ShowLamps(const std::string& serial, const std::vector<bool>& online) {
  auto* picture = qobject_cast<QLabel*>(ControlOf(serial, Pool::DeviceImages));
  if (picture == nullptr) return;
  auto [shown, fresh] = lamps_.try_emplace(serial);
  if (!fresh && shown->second == online) return;
  shown->second = online;
  const char family = serial.size() > 8 ? serial[8] : '\0';
  picture->setPixmap(DevicePicture(family, picture->width(), picture->height(), online));
}

void DevicesPage::ShowEmptyPage() {
  QSignalBlocker block(conf_);
  conf_->setRowCount(4);
  // No line to name: the empty rows take no typing.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 5; ++c) {
      auto* item = new QTableWidgetItem(QString());
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      conf_->setItem(r, c, item);
    }
  conf_->resize(conf_->width(), 80);
  if (!created_) CreateDeviceControls();
  QLabel* image = static_cast<QLabel*>(Control(Pool::DeviceImages, 0));
  image->setPixmap(DevicePicture('T', 242, 81));
  image->setGeometry(width() - 259, -1, 242, 81);
  if (lastWidth_ < 0) lastWidth_ = width();
  image->show();
  UpdateContentSize();
}

void DevicesPage::ApplyLanguage(const LanguageState& language) {
  for (const auto& spec : PoolSpecs()) {
    if (spec.languageEntry < 0) continue;
    for (QWidget* w : pools_[static_cast<std::size_t>(spec.pool)]) SetControlText(w, Q(language.Entry(spec.languageEntry)));
  }
  for (QWidget* w : pools_[static_cast<std::size_t>(Pool::DeviceTitleLabels)]) {
    if (!w->isVisible()) continue;
    auto* l = static_cast<QLabel*>(w);
    l->setText(Q(TitleCaption(l->text().toStdString(), language.Entry(23))));
    l->adjustSize();
  }
  for (QWidget* w : pools_[static_cast<std::size_t>(Pool::DeviceStateLabels)]) {
    if (!w->isVisible()) continue;
    bool red = w->palette().color(QPalette::WindowText) == QColor::fromRgb(kRed);
    static_cast<QLabel*>(w)->setText(Q(language.Entry(red ? 24 : 25)));
  }
  for (QWidget* w : pools_[static_cast<std::size_t>(Pool::QbSyncValueLabels)]) {
    if (!w->isVisible()) continue;
    bool green = w->palette().color(QPalette::WindowText) == QColor::fromRgb(kGreen);
    static_cast<QLabel*>(w)->setText(Q(language.Entry(green ? 27 : 28)));
  }
  for (auto& pool : pools_)
    for (QWidget* w : pool)
      if (auto* l = qobject_cast<QLabel*>(w); l != nullptr && l->pixmap().isNull()) l->adjustSize();
}

void DevicesPage::UpdateContentSize() {
  int bottom = conf_->y() + conf_->height();
  for (QWidget* child : content_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!child->isHidden() || child == conf_) bottom = std::max(bottom, child->y() + child->height());
  content_->resize(width(), std::max(bottom + 2, viewport()->height()));
}

void DevicesPage::LayoutGridWidth() {
  int width = std::max(this->width() - 259, 50);
  conf_->resize(width, conf_->height());
  int n = std::abs(width - prevConfWidth_);
  bool grew = width > prevConfWidth_;
  for (int i = 0; i < n; ++i) {
    int c = nextWidthColumn_;
    int w = conf_->columnWidth(c) + (grew ? 1 : -1);
    if (w < 1) w = 1;
    conf_->setColumnWidth(c, w);
    for (int e = c; e < 5; ++e) headerEdges_[static_cast<std::size_t>(e)] += grew ? 1 : -1;
    nextWidthColumn_ = (c + 1) % 5;
  }
  prevConfWidth_ = width;
}

void DevicesPage::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  int width = this->width();
  if (lastWidth_ >= 0 && width != lastWidth_) {
    // Every block keeps its distance from the right edge.
    int delta = width - lastWidth_;
    for (QWidget* child : content_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (child != conf_) child->move(child->x() + delta, child->y());
  }
  lastWidth_ = width;
  LayoutGridWidth();
  UpdateContentSize();
  emit Resized();
}

}  // namespace vl::console
