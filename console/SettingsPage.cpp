#include "console/SettingsPage.h"

#include <QButtonGroup>
#include <QEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "console/MessageBox.h"
#include "console/core/ConsoleLog.h"
#include "console/core/ConsoleRequests.h"
#include "console/core/ServerClient.h"

namespace vl::console {
namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
std::string S(const QString& text) { return text.toStdString(); }
std::string TrimmedText(const QLineEdit* edit) { return Trimmed(S(edit->text())); }

template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

QSpinBox* Spin(QWidget* parent, const char* name, int min, int max) {
  auto* spin = Named(new QSpinBox(parent), name);
  spin->setRange(min, max);
  spin->setMinimumWidth(90);
  return spin;
}

void FillFormats(QComboBox* box, const FormatItems& items) {
  QSignalBlocker block(box);
  box->clear();
  for (const auto& name : items.names) box->addItem(Q(name));
  box->setCurrentIndex(items.selected);
}

}  // namespace

SettingsPage::SettingsPage(QWidget* parent, SettingsContext context)
    : QWidget(parent), context_(std::move(context)) {
  setObjectName("Frame21");
  chooseFolder = [this] { return QFileDialog::getExistingDirectory(this, QString()); };

  checkBox1_ = Named(new QCheckBox(this), "CheckBox1");
  checkBox2_ = Named(new QCheckBox(this), "CheckBox2");
  checkBox3_ = Named(new QCheckBox(this), "CheckBox3");
  label7_ = Named(new QLabel(this), "Label7");
  comboBox2_ = Named(new QComboBox(this), "ComboBox2");
  label9_ = Named(new QLabel(this), "Label9");
  comboBox3_ = Named(new QComboBox(this), "ComboBox3");
  label3_ = Named(new QLabel(this), "Label3");
  edit3_ = Named(new QLineEdit(this), "Edit3");
  speedButton1_ = Named(new QPushButton("...", this), "SpeedButton1");
  cxGroupBox1_ = Named(new QGroupBox(this), "cxGroupBox1");
  label5_ = Named(new QLabel(cxGroupBox1_), "Label5");
  checkBox6_ = Named(new QCheckBox(this), "CheckBox6");
  label2_ = Named(new QLabel(this), "Label2");
  edit2_ = Named(new QLineEdit(this), "Edit2");
  speedButton3_ = Named(new QPushButton("...", this), "SpeedButton3");
  cxGroupBox2_ = Named(new QGroupBox(QStringLiteral("Sql Server"), this), "cxGroupBox2");
  edit4_ = Named(new QLineEdit(cxGroupBox2_), "Edit4");
  edit5_ = Named(new QLineEdit(cxGroupBox2_), "Edit5");
  edit9_ = Named(new QLineEdit(cxGroupBox2_), "Edit9");
  edit9_->setEchoMode(QLineEdit::Password);
  checkBox7_ = Named(new QCheckBox(QStringLiteral("Авторизация Windows"), cxGroupBox2_), "CheckBox7");
  radioButton1_ = Named(new QRadioButton(this), "RadioButton1");
  radioButton5_ = Named(new QRadioButton(this), "RadioButton5");
  radioButton6_ = Named(new QRadioButton(this), "RadioButton6");
  radioButton2_ = Named(new QRadioButton(this), "RadioButton2");
  label6_ = Named(new QLabel(this), "Label6");
  edit6_ = Named(new QLineEdit(this), "Edit6");
  speedButton2_ = Named(new QPushButton("...", this), "SpeedButton2");
  checkBox5_ = Named(new QCheckBox(this), "CheckBox5");
  auto* panel1 = Named(new QWidget(this), "Panel1");
  radioButton3_ = Named(new QRadioButton(panel1), "RadioButton3");
  edit7_ = Named(new QLineEdit(panel1), "Edit7");
  radioButton4_ = Named(new QRadioButton(panel1), "RadioButton4");
  auto* panel3 = Named(new QWidget(this), "Panel3");
  edit8_ = Named(new QLineEdit(panel3), "Edit8");
  label13_ = Named(new QLabel(this), "Label13");
  comboBox4_ = Named(new QComboBox(this), "ComboBox4");
  label14_ = Named(new QLabel(this), "Label14");
  comboBox1_ = Named(new QComboBox(this), "ComboBox1");
  label15_ = Named(new QLabel(this), "Label15");
  edit1_ = Named(new QLineEdit(this), "Edit1");
  checkBox4_ = Named(new QCheckBox(this), "CheckBox4");
  spinEdit1_ = Spin(this, "SpinEdit1", 0, 100000);
  label8_ = Named(new QLabel(this), "Label8");
  spinEdit2_ = Spin(this, "SpinEdit2", 0, 1000);
  label1_ = Named(new QLabel(this), "Label1");
  spinEdit3_ = Spin(this, "SpinEdit3", 1, 100);
  label4_ = Named(new QLabel(this), "Label4");
  cxButton1_ = Named(new QPushButton(this), "cxButton1");

  auto* modes = new QButtonGroup(this);
  for (QRadioButton* b : {radioButton1_, radioButton2_, radioButton5_, radioButton6_}) modes->addButton(b);
  auto* filters = new QButtonGroup(this);
  for (QRadioButton* b : {radioButton3_, radioButton4_}) filters->addButton(b);
  // The database path and the SQL Server copy are not offered on this page.
  for (QWidget* w : {static_cast<QWidget*>(label2_), static_cast<QWidget*>(edit2_),
                     static_cast<QWidget*>(speedButton3_), static_cast<QWidget*>(cxGroupBox2_),
                     static_cast<QWidget*>(radioButton5_)})
    w->setVisible(false);

  // Layout: the start switches and formats first, number identification, then the limits.
  auto* sql = new QGridLayout(cxGroupBox2_);
  sql->addWidget(new QLabel(QStringLiteral("SQL Server"), cxGroupBox2_), 0, 0);
  sql->addWidget(edit4_, 0, 1);
  sql->addWidget(new QLabel(QStringLiteral("Имя"), cxGroupBox2_), 1, 0);
  sql->addWidget(edit5_, 1, 1);
  sql->addWidget(new QLabel(QStringLiteral("Пароль"), cxGroupBox2_), 2, 0);
  sql->addWidget(edit9_, 2, 1);
  sql->addWidget(checkBox7_, 3, 1);
  (new QVBoxLayout(cxGroupBox1_))->addWidget(label5_);
  auto* p1 = new QGridLayout(panel1);
  p1->setContentsMargins(0, 0, 0, 0);
  p1->addWidget(radioButton3_, 0, 0);
  p1->addWidget(edit7_, 1, 0);
  p1->addWidget(radioButton4_, 2, 0);
  auto* p3 = new QHBoxLayout(panel3);
  p3->setContentsMargins(0, 0, 0, 0);
  p3->addWidget(edit8_);

  // The controls outgrow a small window: they scroll inside the page.
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
  auto* grid = new QGridLayout(content);
  int row = 0;
  auto line = [&](std::initializer_list<QWidget*> widgets) {
    int column = 0;
    for (QWidget* w : widgets) grid->addWidget(w, row, column++, 1, widgets.size() == 1 ? 3 : 1);
    ++row;
  };
  line({checkBox1_});
  line({checkBox2_});
  line({checkBox3_});
  line({label7_, comboBox2_});
  line({label9_, comboBox3_});
  line({label3_, edit3_, speedButton1_});
  line({cxGroupBox1_});
  line({checkBox6_});
  line({label2_, edit2_, speedButton3_});
  line({cxGroupBox2_});
  line({radioButton1_});
  line({radioButton5_});
  line({radioButton6_});
  line({radioButton2_});
  line({label6_, edit6_, speedButton2_});
  line({checkBox5_});
  line({panel1});
  line({panel3});
  line({label13_, comboBox4_});
  line({label14_, comboBox1_});
  line({label15_, edit1_});
  line({checkBox4_});
  line({spinEdit1_, label8_});
  line({spinEdit2_, label1_});
  line({spinEdit3_, label4_});
  line({cxButton1_});
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(1, 1);
  scroll->setWidget(content);

  for (QRadioButton* b : {radioButton1_, radioButton2_, radioButton3_, radioButton4_, radioButton5_, radioButton6_})
    connect(b, &QRadioButton::clicked, this, &SettingsPage::ApplyModeRules);
  connect(checkBox6_, &QCheckBox::toggled, this, &SettingsPage::ApplyModeRules);
  connect(comboBox2_, &QComboBox::activated, this, [this] { ShowMinuteSize(comboBox2_); });
  connect(comboBox3_, &QComboBox::activated, this, [this] { ShowMinuteSize(comboBox3_); });
  connect(comboBox4_, &QComboBox::activated, this, &SettingsPage::FillLineKinds);
  connect(speedButton1_, &QPushButton::clicked, this, [this] { ChooseFolder(edit3_); });
  connect(speedButton2_, &QPushButton::clicked, this, [this] { ChooseFolder(edit6_); });
  connect(speedButton3_, &QPushButton::clicked, this, [this] { ChooseFolder(edit2_); });
  connect(cxButton1_, &QPushButton::clicked, this, &SettingsPage::Save);
  comboBox2_->installEventFilter(this);
  comboBox3_->installEventFilter(this);
  ApplyLanguage();
}

QString SettingsPage::Entry(int n) const { return Q(context_.entry(n)); }

void SettingsPage::Load(SettingsCopy copy) {
  copy_ = std::move(copy);
  cxButton1_->setEnabled(context_.rights().MayChangeSettings());
}

void SettingsPage::ApplyLanguage() {
  const std::pair<QWidget*, int> captions[] = {
      {checkBox1_, 35},    {checkBox2_, 36},    {checkBox3_, 37},    {label7_, 38},       {label9_, 39},
      {label3_, 40},       {cxGroupBox1_, 41},  {radioButton1_, 43}, {radioButton5_, 44}, {radioButton6_, 45},
      {radioButton2_, 46}, {label13_, 47},      {label14_, 48},      {label6_, 49},       {radioButton3_, 50},
      {radioButton4_, 51}, {label15_, 52},      {checkBox4_, 53},    {label8_, 54},       {label1_, 55},
      {label4_, 56},       {cxButton1_, 57},    {checkBox5_, 148},   {checkBox6_, 149},   {label2_, 150}};
  for (const auto& [widget, entry] : captions) {
    QString text = Entry(entry);
    if (auto* l = qobject_cast<QLabel*>(widget)) l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(widget)) b->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(widget)) g->setTitle(text);
  }
  label5_->clear();
}

void SettingsPage::Fill() {
  const GeneralSettings& s = copy_.general;
  radioButton6_->setEnabled(true);
  edit4_->setText(Q(copy_.sql.server));
  checkBox7_->setChecked(copy_.sql.windowsAuth);
  edit5_->setText(Q(copy_.sql.user));
  edit9_->clear();  // the server never sends the password; empty keeps it
  edit3_->setText(Q(s.storageFolder));
  edit6_->setText(Q(s.winTariffFolder));
  edit7_->setText(Q(s.exceptNumbers));
  edit8_->setText(Q(s.onlyNumbers));
  spinEdit1_->setValue(static_cast<int>(std::clamp<std::int64_t>(s.minCallSeconds, 0, 100000)));
  spinEdit2_->setValue(static_cast<int>(std::clamp<std::int64_t>(s.keepDays, 0, 1000)));
  spinEdit3_->setValue(static_cast<int>(std::clamp<std::int64_t>(s.folderLimitPercent, 1, 100)));
  checkBox2_->setChecked(s.startWithConsole);
  checkBox3_->setChecked(s.trey);
  checkBox1_->setChecked(s.serviceAutoStart);
  QRadioButton* mode[] = {radioButton1_, radioButton2_, radioButton5_, radioButton6_};
  for (int m = 0; m < 4; ++m) mode[m]->setChecked(s.syncMode == m);
  checkBox4_->setChecked(s.separateTransferFiles);
  checkBox5_->setChecked(s.ctiLogging);
  checkBox6_->setChecked(s.databaseMode);
  edit2_->setText(Q(s.databaseFolder));
  edit1_->setText(Q(s.hiddenExtensions));
  radioButton3_->setChecked(s.recordFilterMode == 0);
  radioButton4_->setChecked(s.recordFilterMode == 1);
  ApplyModeRules();

  devices_ = context_.devices();
  comboBox4_->clear();
  for (const auto& [serial, extensions] : devices_) comboBox4_->addItem(Q(serial));
  comboBox4_->setCurrentIndex(devices_.empty() ? -1 : 0);
  comboBox1_->clear();
  FillLineKinds();

  qtItems_ = FormatItemsOf(kQtOwnFormatName, kQtOwnFormat, copy_.qtChoices, copy_.qtFormat);
  otherItems_ = FormatItemsOf(kOtherOwnFormatName, kOtherOwnFormat, copy_.otherChoices, copy_.otherFormat);
  FillFormats(comboBox2_, qtItems_);
  FillFormats(comboBox3_, otherItems_);
  label5_->clear();
}

void SettingsPage::ApplyModeRules() {
  const bool numbers = radioButton2_->isChecked() || radioButton6_->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(label6_), static_cast<QWidget*>(edit6_),
                     static_cast<QWidget*>(speedButton2_), static_cast<QWidget*>(label13_),
                     static_cast<QWidget*>(label14_), static_cast<QWidget*>(radioButton3_),
                     static_cast<QWidget*>(radioButton4_), static_cast<QWidget*>(comboBox1_),
                     static_cast<QWidget*>(comboBox4_), static_cast<QWidget*>(label15_),
                     static_cast<QWidget*>(edit1_), static_cast<QWidget*>(checkBox5_)})
    w->setEnabled(numbers);
  checkBox4_->setEnabled(radioButton6_->isChecked());
  edit7_->setEnabled(numbers && radioButton3_->isChecked());
  edit8_->setEnabled(numbers && radioButton4_->isChecked());
  for (QWidget* w : {static_cast<QWidget*>(label2_), static_cast<QWidget*>(edit2_),
                     static_cast<QWidget*>(speedButton3_)})
    w->setEnabled(checkBox6_->isChecked());
}

void SettingsPage::FillLineKinds() {
  int device = comboBox4_->currentIndex();
  if (device < 0 || static_cast<std::size_t>(device) >= devices_.size()) return;
  comboBox1_->clear();
  if (ExtensionsOnly(S(comboBox4_->currentText()))) {
    comboBox1_->addItem(QStringLiteral("EXT"));
    comboBox1_->setCurrentIndex(0);
    return;
  }
  comboBox1_->addItem(QStringLiteral("CO"));
  comboBox1_->addItem(QStringLiteral("EXT"));
  comboBox1_->setCurrentIndex(devices_[static_cast<std::size_t>(device)].second ? 1 : 0);
}

void SettingsPage::ShowMinuteSize(QComboBox* box) {
  const FormatItems& items = box == comboBox2_ ? qtItems_ : otherItems_;
  int item = box->currentIndex();
  if (item < 0 || static_cast<std::size_t>(item) >= items.formats.size()) return;
  label5_->setText(Entry(42) + " " + Q(MinuteSizeText(items.formats[static_cast<std::size_t>(item)].avgBytesPerSec)) +
                   " kb");
}

// Entering a format list shows its minute size, as choosing in it does.
bool SettingsPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && (watched == comboBox2_ || watched == comboBox3_))
    ShowMinuteSize(static_cast<QComboBox*>(watched));
  return QWidget::eventFilter(watched, event);
}

void SettingsPage::ChooseFolder(QLineEdit* edit) {
  // The browser shows this machine's folders, which mean nothing to a server elsewhere.
  if (!context_.serverIsLocal()) {
    ShowMessage(this, Entry(140));
    return;
  }
  QString folder = chooseFolder();
  if (!folder.isEmpty()) edit->setText(folder);
}

bool SettingsPage::Save() {
  if (saving_ || !context_.rights().MayChangeSettings()) return false;
  // A spin edit's text is checked as typed: one left empty or garbled is refused, not
  // replaced by the last value it held.
  auto minCall = BoundedNumber(S(spinEdit1_->text()), 0, 100000);
  auto keepDays = BoundedNumber(S(spinEdit2_->text()), 0, 1000);
  auto limit = BoundedNumber(S(spinEdit3_->text()), 1, 100);
  if (!minCall || !keepDays || !limit) {
    ShowMessage(this, Entry(134));
    return false;
  }

  SettingsBlock block;
  GeneralSettings& s = block.general;
  s = copy_.general;
  s.startWithConsole = checkBox2_->isChecked();
  s.trey = checkBox3_->isChecked();
  s.serviceAutoStart = checkBox1_->isChecked();
  s.storageFolder = TrimmedText(edit3_);
  s.databaseMode = checkBox6_->isChecked();
  s.databaseFolder = TrimmedText(edit2_);
  s.minCallSeconds = *minCall;
  s.keepDays = *keepDays;
  s.folderLimitPercent = *limit;
  QRadioButton* mode[] = {radioButton1_, radioButton2_, radioButton5_, radioButton6_};
  for (int m = 0; m < 4; ++m)
    if (mode[m]->isChecked()) s.syncMode = m;
  s.separateTransferFiles = checkBox4_->isChecked();
  s.ctiLogging = checkBox5_->isChecked();
  s.hiddenExtensions = TrimmedText(edit1_);
  s.winTariffFolder = TrimmedText(edit6_);
  // The call-accounting import names its folder without the final separator.
  if (radioButton2_->isChecked() && !s.winTariffFolder.empty() &&
      (s.winTariffFolder.back() == '\\' || s.winTariffFolder.back() == '/'))
    s.winTariffFolder.pop_back();
  if (radioButton3_->isChecked()) s.recordFilterMode = 0;
  if (radioButton4_->isChecked()) s.recordFilterMode = 1;
  s.exceptNumbers = TrimmedText(edit7_);
  s.onlyNumbers = TrimmedText(edit8_);
  auto format = [](const FormatItems& items, int item, const CodecFormat& held) {
    return item >= 0 && static_cast<std::size_t>(item) < items.formats.size()
               ? items.formats[static_cast<std::size_t>(item)]
               : held;
  };
  block.qtFormat = format(qtItems_, comboBox2_->currentIndex(), copy_.qtFormat);
  block.otherFormat = format(otherItems_, comboBox3_->currentIndex(), copy_.otherFormat);
  block.syncDevice = S(comboBox4_->currentText());
  // The mark follows the kind shown: a QC device's only item is "EXT".
  block.syncExtensions = comboBox1_->currentText() == QStringLiteral("EXT");
  block.sql.server = S(edit4_->text());
  block.sql.windowsAuth = checkBox7_->isChecked();
  block.sql.user = S(edit5_->text());
  block.sql.password = S(edit9_->text());

  auto request = BuildSaveSettingsRequest(block);
  if (!request) {
    Log("settings", request.error() + "; nothing was sent");
    ShowMessage(this, Entry(134));
    return false;
  }
  saving_ = true;
  cxButton1_->setEnabled(false);
  context_.requests->Run(
      [host = context_.host(), bytes = std::move(*request)](const SocketCancel& cancel) {
        SendRequest(host, bytes, kDefaultTimeout, &cancel);
      },
      [this, block](RequestOutcome<std::monostate> sent) {
        saving_ = false;
        cxButton1_->setEnabled(context_.rights().MayChangeSettings());
        if (!sent) {
          ShowMessage(this, Q(sent.error));
          return;
        }
        ApplySaved(copy_, block);
        if (!block.syncDevice.empty()) {
          context_.setDeviceKind(block.syncDevice, block.syncExtensions);
          for (auto& [serial, extensions] : devices_)
            if (serial == block.syncDevice) extensions = block.syncExtensions;
        }
        edit9_->clear();
        emit Saved();
      });
  return true;
}

}  // namespace vl::console
