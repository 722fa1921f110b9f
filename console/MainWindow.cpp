#include "console/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include "common/Names.h"
#include "common/platform/RootPath.h"
#include "console/AboutBox.h"
#include "console/ClickLabel.h"
#include "console/MessageBox.h"
#include "console/ReportView.h"
#include "console/WhiteBackground.h"
#include "console/core/ConsoleFiles.h"
#include "console/core/ConsoleLog.h"
#include "console/core/ConsoleRequests.h"
#include "console/core/ServerClient.h"

namespace vl::console {
namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
const QColor kNavy(0, 0, 128);

// Addresses and ports of the panel devices read as empty when they hold nothing.
QString Shown(const std::string& value) {
  if (value == "0.0.0.0" || value == "00.00.00.00.00.00" || value == "0") return {};
  return Q(value);
}

void SetEditText(QWidget* w, const QString& text) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
}
void SetBoxIndex(QWidget* w, long long index) {
  if (auto* b = qobject_cast<QComboBox*>(w)) b->setCurrentIndex(index >= 0 && index < b->count() ? static_cast<int>(index) : -1);
}

}  // namespace

// Hands pushes from the listener's threads to the window's thread; streams stay on theirs.
class MainWindow::PushBridge : public PushHandler {
 public:
  explicit PushBridge(MainWindow& window) : window_(window) {}
  void OnPush(const PushEvent& event, std::uint64_t order) override {
    QMetaObject::invokeMethod(&window_, [w = &window_, event, order] { w->HandlePush(event, order); },
                              Qt::QueuedConnection);
  }
  void OnLiveAudio(FieldConnection& stream) override {
    PlayLiveAudio(stream, window_.listen_, window_.audio_, window_.push_.Stopping());
  }
  void OnQueryResult(FieldConnection& stream) override { window_.records_->ReadQueryResult(stream); }

 private:
  MainWindow& window_;
};

MainWindow::MainWindow() : bridge_(std::make_unique<PushBridge>(*this)), push_(*bridge_) {
  requests_ = new RequestRunner(this);
  setObjectName("Form1");
  setWindowTitle(QStringLiteral("VLConsole"));
  resize(977, 627);
  setMinimumWidth(800);
  SetWhiteBackground(this);
  setFont(QFont("Tahoma", 8));

  paintBox1_ = new QWidget(this);
  paintBox1_->setObjectName("PaintBox1");
  paintBox1_->installEventFilter(this);
  devices_ = new DevicesPage(this);
  label10_ = new QLabel(QStringLiteral("НАСТРОЙКИ УСТРОЙСТВ"), this);
  label10_->setObjectName("Label10");
  auto* image3 = new QLabel(this);
  image3->setObjectName("Image3");
  for (QWidget** page : {&user_, &frame21_}) {
    *page = new QWidget(this);
    (*page)->hide();
  }
  ConnectUsersPage();
  frame21_->setObjectName("Frame21");
  BuildLeftColumn();
  ConnectRecordsPage();
  ConnectSettingsPage();
  // The pages get their sizes now: the login places device blocks before the window shows.
  LayoutPages();
  timer1_ = new QTimer(this);
  timer1_->setObjectName("Timer1");
  timer1_->setInterval(100);
  connect(timer1_, &QTimer::timeout, this, [this] {
    if (progressCount_ == 100) {
      form8_->hide();
      form8_->setWindowTitle(QStringLiteral("Загрузка..."));
      form8_->findChild<QProgressBar*>("ProgressBar1")->setValue(0);
      timer1_->stop();
    }
    ++progressCount_;
    if (form8_) form8_->findChild<QProgressBar*>("ProgressBar1")->setValue(std::min(progressCount_, 100));
  });

  devices_->Conf()->installEventFilter(this);
  devices_->Conf()->viewport()->installEventFilter(this);
  connect(devices_->Conf(), &QTableWidget::cellClicked, this, [this](int row, int column) {
    if (column == 0) ToggleListening(row);
  });
  connect(devices_->Conf(), &QTableWidget::cellChanged, this, [this](int row, int column) {
    if (column != 1 || row >= lines_.RowCount()) return;
    QString old = Q(lines_.Rows()[static_cast<std::size_t>(row)].name);
    SaveLineNames(row, old);
  });
  connect(devices_, &DevicesPage::Resized, paintBox1_, qOverload<>(&QWidget::update));

  dialog_ = new LoginDialog;
  connect(dialog_, &LoginDialog::LoginRequested, this, &MainWindow::Login);
  connect(dialog_, &LoginDialog::ClosedBeforeLogin, this, [this] {
    if (!isVisible()) close();
  });
}

MainWindow::~MainWindow() {
  requests_->Stop();
  push_.Stop();
  // The records page reads the window's texts while its widgets go.
  delete records_;
  records_ = nullptr;
  rec_ = nullptr;
  delete dialog_;
}

void MainWindow::BuildLeftColumn() {
  auto* logo = new QLabel(this);
  logo_ = logo;
  logo->setObjectName("Image1");
  logo->setGeometry(0, 0, 261, 96);
  logo->setCursor(Qt::PointingHandCursor);
  logo->installEventFilter(this);
  aboutBox_ = new AboutBox(this);
  logo->setStyleSheet("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1d3f73, stop:1 #5b86c5);");
  auto addLabel = [this](const char* name, const QString& text, int y, bool linked) {
    auto* l = new ClickLabel(name, text, this, linked);
    l->move(20, y);
    l->adjustSize();
    menu_.push_back(l);
    return l;
  };
  auto* l16 = new QLabel(QStringLiteral("Vocalon"), this);
  l16->setObjectName("Label16");
  QFont big("Tahoma", 20);
  big.setBold(true);
  l16->setFont(big);
  l16->setStyleSheet("color: rgb(208,5,0);");
  l16->move(20, 104);
  l16->adjustSize();
  addLabel("Label11", QStringLiteral("ПО для"), 146, false);
  addLabel("Label12", QStringLiteral("работы с системами записи"), 160, false);
  addLabel("Label14", QStringLiteral("телефонных        разговоров"), 174, false);
  auto* l4 = addLabel("Label4", QStringLiteral("УСТРОЙСТВА/ЛИНИИ"), 210, true);
  auto* l13 = addLabel("Label13", QStringLiteral("ОБЩИЕ ПАРАМЕТРЫ"), 234, true);
  auto* l5 = addLabel("Label5", QStringLiteral("ПОЛЬЗОВАТЕЛИ"), 258, true);
  auto* l1 = addLabel("Label1", QStringLiteral("ЗАПИСИ:"), 290, true);
  addLabel("Label6", QStringLiteral("НОВЫЙ ЗАПРОС"), 312, true);
  addLabel("Label7", QStringLiteral("ПРЕДЫДУЩИЙ ЗАПРОС"), 332, true);
  addLabel("Label3", QStringLiteral("ОТЧЕТ"), 352, true);
  auto* l8 = addLabel("Label8", QStringLiteral("ИНСТРУКЦИЯ"), 384, true);
  auto* l9 = addLabel("Label9", QStringLiteral("О ПРОГРАММЕ"), 408, true);
  auto* l17 = addLabel("Label17", QStringLiteral("ПОИСК QMS-K УСТРОЙСТВ"), 440, true);
  auto* l18 = addLabel("Label18", QStringLiteral("ПЕРЕЗАПУСК МОДУЛЕЙ"), 464, true);
  addLabel("Label2", QStringLiteral("ЯЗЫК:"), 500, false);
  languageBox_ = new QComboBox(this);
  languageBox_->setObjectName("cxComboBox1");
  languageBox_->setGeometry(20, 518, 180, 21);
  connect(languageBox_, &QComboBox::currentTextChanged, this, &MainWindow::ApplyLanguage);
  connect(l4, &ClickLabel::clicked, this, &MainWindow::ShowDevicesPage);
  connect(l5, &ClickLabel::clicked, this, &MainWindow::ShowUsersPage);
  connect(l13, &ClickLabel::clicked, this, [this] { ShowSettingsPage(); });
  connect(l1, &ClickLabel::clicked, this, [] {});  // the records page empties its selection
  connect(l8, &ClickLabel::clicked, this, [this] {
    HideQt4Panels();
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(RootPath("Vocalon6 Инструкция.pdf"))));
  });
  connect(l9, &ClickLabel::clicked, this, [this] {
    HideQt4Panels();
    aboutBox_->show();
    aboutBox_->raise();
  });
  connect(l17, &ClickLabel::clicked, this, &MainWindow::SearchDevices);
  connect(l18, &ClickLabel::clicked, this, &MainWindow::RestartServer);
  SetPageLabel(l4);
}

QLabel* FindMenu(const std::vector<ClickLabel*>& menu, const char* name) {
  for (auto* l : menu)
    if (l->objectName() == name) return l;
  return nullptr;
}

void MainWindow::SetPageLabel(QLabel* current) {
  for (const char* name : {"Label4", "Label5", "Label13", "Label1", "Label8", "Label9"}) {
    QLabel* l = FindMenu(menu_, name);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, l == current ? kNavy : QColor(Qt::black));
    l->setPalette(pal);
  }
}

void MainWindow::ShowDevicesPage() {
  SetPageLabel(FindMenu(menu_, "Label4"));
  setWindowTitle(QStringLiteral("VLConsole"));
  rec_->hide();
  user_->hide();
  frame21_->hide();
  devices_->show();
  label10_->show();
  paintBox1_->show();
  devices_->Conf()->setFocus();
}

void MainWindow::HideQt4Panels() {
  for (QWidget* panel : devices_->PoolControls(Pool::Qt4Panels)) panel->hide();
}

void MainWindow::ShowUsersPage() {
  HideQt4Panels();
  SetPageLabel(FindMenu(menu_, "Label5"));
  setWindowTitle(QStringLiteral("VLConsole"));
  frame21_->hide();
  rec_->hide();
  devices_->hide();
  user_->show();
  user_->setFocus();
}

void MainWindow::ConnectUsersPage() {
  UsersContext context;
  context.entry = [this](int n) { return Entry(n); };
  context.isAdmin = [this] { return rights_.isAdmin; };
  context.host = [this] { return serverHost_; };
  context.requests = requests_;
  delete user_;  // the page brings its own grid
  usersPage_ = new UsersPage(this, std::move(context));
  user_ = usersPage_->Grid();
}

void MainWindow::ConnectRecordsPage() {
  RecordsContext context;
  context.entry = [this](int n) { return Entry(n); };
  context.rights = [this] {
    return UserRights{rights_.isAdmin, rights_.canDeleteRecords, rights_.canChangeSettings};
  };
  context.host = [this] { return serverHost_; };
  context.showGrid = [this] { ShowRecordsPage(); };
  context.enableNewQuery = [this](bool on) { FindMenu(menu_, "Label6")->setEnabled(on); };
  context.setCaption = [this](const QString& caption) {
    setWindowTitle(caption);
    repaint();
  };
  context.databaseMode = [this] { return settings_.databaseMode; };
  context.showProgress = [this](const QString& caption) { ShowForm8(caption); };
  context.moveProgress = [this](int percent) {
    if (form8_) form8_->findChild<QProgressBar*>("ProgressBar1")->setValue(percent);
  };
  context.hideProgress = [this] {
    if (form8_) form8_->hide();
  };
  context.requests = requests_;
  records_ = new RecordsPage(this, std::move(context));
  rec_ = records_->Grid();
  connect(qobject_cast<ClickLabel*>(FindMenu(menu_, "Label6")), &ClickLabel::clicked, records_, &RecordsPage::NewQuery);
  connect(qobject_cast<ClickLabel*>(FindMenu(menu_, "Label7")), &ClickLabel::clicked, records_,
          &RecordsPage::PreviousQuery);
  connect(qobject_cast<ClickLabel*>(FindMenu(menu_, "Label1")), &ClickLabel::clicked, records_,
          &RecordsPage::ClearSelection);
  connect(this, &MainWindow::NewRecordArrived, records_, &RecordsPage::AddNewRecord);
  connect(qobject_cast<ClickLabel*>(FindMenu(menu_, "Label3")), &ClickLabel::clicked, records_->Report(),
          &ReportView::Run);
}

void MainWindow::ConnectSettingsPage() {
  SettingsContext context;
  context.entry = [this](int n) { return Entry(n); };
  context.rights = [this] { return rights_; };
  context.host = [this] { return serverHost_; };
  context.serverIsLocal = [this] { return serverIsLocal_; };
  context.devices = [this] { return lines_.DeviceKinds(); };
  context.setDeviceKind = [this](const std::string& serial, bool extensions) {
    lines_.ChangeDeviceKind(serial, extensions);
  };
  context.requests = requests_;
  // The page takes the place held for it.
  delete frame21_;
  settingsPage_ = new SettingsPage(this, std::move(context));
  settingsPage_->hide();
  frame21_ = settingsPage_;
  connect(settingsPage_, &SettingsPage::Saved, this, [this] {
    settings_ = settingsPage_->Copy().general;
    qtFormat_ = settingsPage_->Copy().qtFormat;
    otherFormat_ = settingsPage_->Copy().otherFormat;
    sql_ = settingsPage_->Copy().sql;
  });
}

void MainWindow::ShowSettingsPage() {
  HideQt4Panels();
  SetPageLabel(FindMenu(menu_, "Label13"));
  setWindowTitle(QStringLiteral("VLConsole"));
  settingsPage_->Fill();
  for (QWidget* w : {rec_, user_, static_cast<QWidget*>(devices_), static_cast<QWidget*>(label10_), paintBox1_})
    w->hide();
  frame21_->show();
  frame21_->raise();
}

void MainWindow::ShowRecordsPage() {
  for (QWidget* panel : devices_->PoolControls(Pool::Qt4Panels)) panel->hide();
  SetPageLabel(FindMenu(menu_, "Label1"));
  user_->hide();
  frame21_->hide();
  devices_->hide();
  label10_->hide();
  paintBox1_->hide();
  rec_->show();
  rec_->raise();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutPages();
}

void MainWindow::LayoutPages() {
  paintBox1_->setGeometry(0, 0, width(), 50);
  paintBox1_->lower();
  QRect page(261, 35, width() - 265, height() - 38);
  devices_->setGeometry(page);
  for (QWidget* w : {rec_, user_, frame21_}) w->setGeometry(page);
  label10_->adjustSize();
  label10_->move(width() - label10_->width() - 20, 4);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  MacFieldDoubleClick(watched, event);
  if (watched == logo_ && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    OpenMakerWebAddress();
    return true;
  }
  if (watched == paintBox1_ && event->type() == QEvent::Paint) {
    PaintHeader(paintBox1_);
    return true;
  }
  // The wheel scrolls the page, 50 pixels a notch, not the grid.
  if (watched == devices_->Conf()->viewport() && event->type() == QEvent::Wheel) {
    int notches = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
    QScrollBar* bar = devices_->verticalScrollBar();
    bar->setValue(bar->value() - 50 * notches);
    return true;
  }
  // Back on the grid, the QT4 settings panels close.
  if (watched == devices_->Conf() && event->type() == QEvent::FocusIn) {
    for (QWidget* panel : devices_->PoolControls(Pool::Qt4Panels)) panel->hide();
  }
  if (watched == devices_->Conf() && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    QTableWidget* conf = devices_->Conf();
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && conf->currentColumn() == 0) {
      ToggleListening(conf->currentRow());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::PaintHeader(QWidget* box) {
  QPainter p(box);
  p.setPen(QPen(QColor(222, 232, 232), 2));
  QFont f = font();
  f.setPointSize(8);
  p.setFont(f);
  auto edges = devices_->HeaderEdges();
  const int entries[] = {10, 11, 12, 14, 15};
  int left = 262;
  for (int i = 0; i < 5; ++i) {
    int right = edges[static_cast<std::size_t>(i)];
    p.setPen(QPen(QColor(222, 232, 232), 2));
    p.drawRect(QRect(QPoint(left, 4), QPoint(right, 35)));
    p.setPen(Qt::black);
    p.drawText(QPoint(left + 4, 24), Q(Entry(entries[i])));
    left = right - 1;
  }
}

namespace {

// What the login's thread brings back: the reply read whole, and the address it reached.
struct LoginAnswer {
  FormatResult<LoginReply> reply;
  std::string peer;
};

}  // namespace

void MainWindow::Login() {
  // One attempt at a time: the dialog shows it waits and takes no second press.
  if (dialog_->Waiting()) return;
  std::string typedUser = dialog_->userEdit()->text().toStdString();
  std::string typedHost = dialog_->hostEdit()->text().toStdString();
  WriteTypedText(names::kConsoleUserFile, typedUser);
  WriteTypedText(names::kConsoleHostFile, typedHost);
  std::string host = Trimmed(typedHost);
  std::string user = Trimmed(typedUser);
  std::string password = Trimmed(dialog_->passwordEdit()->text().toStdString());
  dialog_->SetWaiting(true);
  requests_->Run(
      [host, user, password](const SocketCancel& cancel) {
        RequestConnection connection(host, ServerPort(), kLoginTimeout, &cancel);
        std::string request = LoginRequest(user, password);
        connection.WriteAll(request.data(), request.size());
        auto reply = ReadLoginReply(connection);
        return LoginAnswer{std::move(reply), connection.PeerAddress()};
      },
      [this, typedUser, host, user, password](RequestOutcome<LoginAnswer> outcome) {
        dialog_->SetWaiting(false);
        if (!outcome) {
          Log("login", outcome.error);
          ShowMessage(dialog_, dialog_->connectErrorText);
          return;
        }
        const auto& reply = outcome.value->reply;
        if (!reply.ok()) {
          Log("login", reply.error() + "; nothing was applied");
          ShowMessage(dialog_, dialog_->connectErrorText);
          return;
        }
        if (!reply->accepted) {
          ShowMessage(dialog_, dialog_->loginRefusedText);
          return;
        }
        ApplyLogin(*reply, typedUser, host, outcome.value->peer);
        usersPage_->RememberPassword(user, password);
      });
}

void MainWindow::ApplyLogin(const LoginReply& reply, const std::string& typedUser, const std::string& host,
                            const std::string& peerAddress) {
  serverHost_ = host;
  if (!devices_->ControlsCreated()) {
    devices_->CreateDeviceControls();
    ConnectDeviceButtons();
  }
  lines_.Clear();

  // Languages, then the captions of the chosen one.
  language_ = LanguageState{};
  language_.languages = reply.languages;
  {
    QSignalBlocker block(languageBox_);
    languageBox_->clear();
    for (const auto& l : language_.languages) languageBox_->addItem(Q(l.name));
    if (ChooseLanguage(language_, dialog_->loginLanguage.toStdString()))
      languageBox_->addItem(Q(std::string(kBuiltInLanguageName)));
    languageBox_->setCurrentIndex(language_.index);
  }

  users_ = reply.users;
  rights_ = RightsOf(users_, typedUser);
  usersPage_->Fill(users_);
  devices_->SetNamesEditable(rights_.MayChangeSettings());
  std::string typed = Trimmed(typedUser);
  for (std::size_t i = 1; i < users_.size(); ++i) {
    if (users_[i].name != typed) continue;
    FindMenu(menu_, "Label13")->setEnabled(users_[i].changeSettings);
    FindMenu(menu_, "Label5")->setEnabled(users_[i].changeSettings);
  }

  // Lines and the blocks of their devices.
  linesPresent_ = !reply.lines.empty();
  std::string previous;
  int lineNumber = 1;
  for (const auto& line : reply.lines) {
    if (line.serial != previous) {
      lineNumber = 1;
      devices_->AddDevicePanel(line.serial, line.deviceOnline, true, rights_.MayChangeSettings(), lines_.RowCount(),
                               width(), [this](int n) { return Entry(n); });
    }
    previous = line.serial;
    int row = lines_.AddRow(line.serial, Trimmed(line.name), std::to_string(lineNumber++), line.deviceOnline);
    if (line.busy) {
      lines_.SetBusy(row, true);
      if (line.hasCall) {
        LineRow& r = lines_.Rows()[static_cast<std::size_t>(row)];
        r.number = line.shownNumber;
        r.direction = DirectionText(line.direction != 0, line.number, Entry(21), Entry(22));
      }
    }
  }
  settings_ = reply.settings;
  qtFormat_ = reply.qtFormat;
  otherFormat_ = reply.otherFormat;
  qtChoices_ = reply.qtChoices;
  otherChoices_ = reply.otherChoices;
  sql_ = reply.sql;
  FillDeviceGroups(reply);
  settingsPage_->Load(SettingsCopyOf(reply));

  if (reply.lines.empty()) devices_->ShowEmptyPage();
  else RefreshGrid();
  ApplyCaptions();

  serverIsLocal_ = IsLocalServer(host);
  loggedIn_ = true;
  if (auto ec = push_.Start(vl::console::PushPort(), peerAddress))
    Log("push", "cannot listen on port " + std::to_string(vl::console::PushPort()) + ": " + ec.message());
  FindMenu(menu_, "Label3")->setEnabled(settings_.syncMode == 3);
  dialog_->hide();
  ShowDevicesPage();
  show();
  resize(width() + 1, height());
}

void MainWindow::FillDeviceGroups(const LoginReply& reply) {
  auto text = [this](const std::string& serial, Pool pool, int slot, const QString& value) {
    (void)serial;
    SetEditText(devices_->Control(pool, slot), value);
  };
  for (const auto& e : reply.networkDevices) {
    prevIpList_.emplace_back(e.deviceIp, e.serial);
    auto mac = DerivedMac(e.deviceMac, e.serial);
    int protocolItem = e.protocol == 17 ? 1 : e.protocol == 6 ? 2 : 0;
    int qms = devices_->SlotOf(e.serial, Pool::QmsMacEdits);
    if (qms >= 0) {
      if (mac) text(e.serial, Pool::QmsMacEdits, qms, Q(*mac));
      text(e.serial, Pool::QmsIpEdits, qms, Q(e.deviceIp));
      text(e.serial, Pool::QmsReceiverMacEdits, qms, Q(e.receiverMac));
      text(e.serial, Pool::QmsReceiverIpEdits, qms, Q(e.receiverIp));
      SetBoxIndex(devices_->Control(Pool::QmsTransferBoxes, devices_->SlotOf(e.serial, Pool::QmsTransferBoxes)),
                  e.transferMode - 1);
      SetBoxIndex(devices_->Control(Pool::QmsProtocolBoxes, devices_->SlotOf(e.serial, Pool::QmsProtocolBoxes)),
                  protocolItem);
      const Pool ports[] = {Pool::QmsPort1Edits, Pool::QmsPort2Edits, Pool::QmsPort3Edits, Pool::QmsPort4Edits,
                            Pool::QmsPort5Edits, Pool::QmsPort6Edits, Pool::QmsPort7Edits, Pool::QmsPort8Edits};
      for (int i = 0; i < 8; ++i)
        SetEditText(devices_->ControlOf(e.serial, ports[i]), Q(e.ports[static_cast<std::size_t>(i)]));
      SetEditText(devices_->ControlOf(e.serial, Pool::QmsSrcPortEdits), Q(e.srcPort));
      SetEditText(devices_->ControlOf(e.serial, Pool::QmsDstPortEdits), Q(e.dstPort));
      SetEditText(devices_->ControlOf(e.serial, Pool::QmsMaxLengthEdits), Q(e.maxLength));
      continue;
    }
    int q7 = devices_->SlotOf(e.serial, Pool::Q7yPanels);
    if (q7 < 0) continue;
    if (mac) text(e.serial, Pool::Q7yMacEdits, q7, Q(*mac));
    text(e.serial, Pool::Q7yIpEdits, q7, Q(e.deviceIp));
    text(e.serial, Pool::Q7yReceiverMacEdits, q7, Q(e.receiverMac));
    text(e.serial, Pool::Q7yReceiverIpEdits, q7, Q(e.receiverIp));
    SetBoxIndex(devices_->Control(Pool::Q7yProtocolBoxes, q7), protocolItem);
    const Pool ports[] = {Pool::Q7yPort1Edits, Pool::Q7yPort2Edits, Pool::Q7yPort3Edits, Pool::Q7yPort4Edits,
                          Pool::Q7yPort5Edits, Pool::Q7yPort6Edits, Pool::Q7yPort7Edits, Pool::Q7yPort8Edits};
    for (int i = 0; i < 8; ++i) text(e.serial, ports[i], q7, Q(e.ports[static_cast<std::size_t>(i)]));
    text(e.serial, Pool::Q7ySrcPortEdits, q7, Q(e.srcPort));
    text(e.serial, Pool::Q7yDstPortEdits, q7, Q(e.dstPort));
    text(e.serial, Pool::Q7yMaxLengthEdits, q7, Q(e.maxLength));
  }
  struct PanelPools {
    Pool mac, ip, rmac, rip, src, dst, transfer;
  };
  auto fillPanel = [&](const PanelDeviceEntry& e, int slot, const PanelPools& p, bool rawMacFirst) {
    if (rawMacFirst) text(e.serial, p.mac, slot, Shown(e.deviceMac));
    if (auto mac = DerivedMac(e.deviceMac, e.serial)) text(e.serial, p.mac, slot, Q(*mac));
    text(e.serial, p.ip, slot, Shown(e.deviceIp));
    text(e.serial, p.rmac, slot, Shown(e.receiverMac));
    text(e.serial, p.rip, slot, Shown(e.receiverIp));
    text(e.serial, p.src, slot, Shown(e.srcPort));
    text(e.serial, p.dst, slot, Shown(e.dstPort));
    SetBoxIndex(devices_->Control(p.transfer, slot), e.transferMode - 1);
  };
  for (const auto& e : reply.qt4Devices) {
    int slot = devices_->SlotOf(e.serial, Pool::Qt4Panels);
    if (slot < 0) continue;
    if (e.serial.size() > 10 && e.serial[10] == 'X')
      fillPanel(e, slot, {Pool::Qt4MacEdits, Pool::Qt4IpEdits, Pool::Qt4ReceiverMacEdits, Pool::Qt4ReceiverIpEdits,
                          Pool::Qt4SrcPortEdits, Pool::Qt4DstPortEdits, Pool::Qt4TransferBoxes}, true);
    const Pool in[] = {Pool::Qt4InMessageEdits1, Pool::Qt4InMessageEdits2, Pool::Qt4InMessageEdits3, Pool::Qt4InMessageEdits4};
    const Pool out[] = {Pool::Qt4OutMessageEdits1, Pool::Qt4OutMessageEdits2, Pool::Qt4OutMessageEdits3,
                        Pool::Qt4OutMessageEdits4};
    const Pool delay[] = {Pool::Qt4DelayEdits1, Pool::Qt4DelayEdits2, Pool::Qt4DelayEdits3, Pool::Qt4DelayEdits4};
    for (std::size_t i = 0; i < 4; ++i) {
      text(e.serial, in[i], slot, Q(e.inMessages[i]));
      text(e.serial, out[i], slot, Q(e.outMessages[i]));
      text(e.serial, delay[i], slot, Q(e.messageDelays[i]));
    }
  }
  for (const auto& e : reply.qbxDevices) {
    int slot = devices_->SlotOf(e.serial, Pool::QbxMacEdits);
    if (slot < 0) continue;
    fillPanel(e, slot, {Pool::QbxMacEdits, Pool::QbxIpEdits, Pool::QbxReceiverMacEdits, Pool::QbxReceiverIpEdits,
                        Pool::QbxSrcPortEdits, Pool::QbxDstPortEdits, Pool::QbxTransferBoxes}, false);
    SetBoxIndex(devices_->Control(Pool::QbxE1Line1Boxes, slot), e.e1LineLength & 1);
    SetBoxIndex(devices_->Control(Pool::QbxE1Line2Boxes, slot), (e.e1LineLength >> 1) & 1);
  }
  for (const auto& e : reply.qcxDevices) {
    int slot = devices_->SlotOf(e.serial, Pool::QcxPanelButtons);
    if (slot < 0) continue;
    fillPanel(e, slot, {Pool::QcxMacEdits, Pool::QcxIpEdits, Pool::QcxReceiverMacEdits, Pool::QcxReceiverIpEdits,
                        Pool::QcxSrcPortEdits, Pool::QcxDstPortEdits, Pool::QcxTransferBoxes}, false);
  }
  for (const auto& e : reply.qbDevices) {
    int slot = devices_->SlotOf(e.serial, Pool::QbDetectButtons);
    if (slot >= 0) {
      bool none = e.msk1 == "256";
      SetEditText(devices_->Control(Pool::QbMsk1Edits, devices_->SlotOf(e.serial, Pool::QbMsk1Edits)),
                  none ? QString() : Q(e.msk1));
      SetEditText(devices_->Control(Pool::QbMsk2Edits, devices_->SlotOf(e.serial, Pool::QbMsk2Edits)),
                  none ? QString() : Q(e.msk2));
    }
    lines_.SetDeviceKind(e.serial, e.extensions);
  }
  for (const auto& e : reply.qtDevices) lines_.SetDeviceKind(e.serial, e.extensions);
  for (const auto& e : reply.qcDevices) lines_.SetDeviceKind(e.serial, e.extensions);
}

void MainWindow::ApplyLanguage(const QString& name) {
  if (!loggedIn_ && language_.languages.empty()) return;
  ChooseLanguage(language_, name.toStdString());
  ApplyCaptions();
}

void MainWindow::ApplyCaptions() {
  const std::pair<const char*, int> labels[] = {
      {"Label11", 0}, {"Label4", 1}, {"Label13", 2}, {"Label5", 3}, {"Label1", 4},  {"Label6", 5},
      {"Label7", 6},  {"Label8", 7}, {"Label9", 8},  {"Label2", 9}, {"Label3", 152}, {"Label12", 108},
      {"Label14", 109}};
  for (const auto& [name, entry] : labels) {
    QLabel* l = FindMenu(menu_, name);
    l->setText(Q(Entry(entry)));
    l->adjustSize();
  }
  label10_->setText(Q(Entry(16)));
  label10_->adjustSize();
  aboutBox_->SetTexts(Q(Entry(93)), Q(Entry(94)), Q(Entry(95)));
  label10_->move(width() - label10_->width() - 20, 4);
  paintBox1_->update();
  devices_->ApplyLanguage(language_);
  records_->ApplyLanguage();
  usersPage_->ApplyLanguage();
  settingsPage_->ApplyLanguage();
  RefreshGrid();
}

void MainWindow::RefreshGrid() {
  if (lines_.RowCount() > 0) devices_->RefreshGrid(lines_, language_);
}

void MainWindow::HandlePush(const PushEvent& event, std::uint64_t order) {
  std::visit(
      [this, order](const auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, CallBeginPush>) {
          if (lines_.MarkLineBusy(p.serial, p.line)) Log("lines", p.serial + " line " + p.line + " busy");
          RefreshGrid();
        } else if constexpr (std::is_same_v<T, CallEndPush>) {
          if (lines_.MarkLineFree(p.serial, p.line, p.clearNumber, order))
            Log("lines", p.serial + " line " + p.line + " free");
          RefreshGrid();
        } else if constexpr (std::is_same_v<T, NumberPush>) {
          std::string direction = DirectionText(p.incoming, p.number, Entry(21), Entry(22));
          if (lines_.ShowLineNumber(p.serial, p.line, p.shownNumber, direction, order)) {
            Log("lines", p.serial + " line " + p.line + " shows \"" + p.shownNumber + "\" \"" + direction + "\"");
            RefreshGrid();
          }
        } else if constexpr (std::is_same_v<T, CallInfoPush>) {
          ShowLineNumberRetry(p, 8);
        } else if constexpr (std::is_same_v<T, DeviceStatePush>) {
          linesPresent_ = true;
          if (configBusy_) heldStates_[p.serial] = p;
          else ApplyDeviceState(p.serial, p.connected, p.quality, p.Synced());
        } else if constexpr (std::is_same_v<T, NewRecordPush>) {
          emit NewRecordArrived(p);
        } else if constexpr (std::is_same_v<T, DeviceDetailsPush>) {
          ApplyDeviceDetails(p);
          emit DeviceDetailsArrived(p);
        }
      },
      event);
}

void MainWindow::ShowLineNumberRetry(CallInfoPush info, int triesLeft) {
  std::string direction = DirectionText(info.incoming, info.number, Entry(21), Entry(22));
  if (lines_.ShowLineNumberRetry(info.lineId, info.shownNumber, direction)) {
    RefreshGrid();
    return;
  }
  // The call's begin may still be on its way: try again without holding the window.
  if (triesLeft > 1)
    QTimer::singleShot(500, this, [this, info, triesLeft] { ShowLineNumberRetry(info, triesLeft - 1); });
}

void MainWindow::ApplyDeviceState(const std::string& serial, bool connected, int quality, bool synced) {
  if (!lines_.HasDevice(serial)) {
    int first = lines_.RowCount();
    if (first == 0) devices_->Control(Pool::DeviceImages, 0)->hide();
    devices_->verticalScrollBar()->setValue(0);
    devices_->AddDevicePanel(serial, connected, false, rights_.MayChangeSettings(), first, width(),
                             [this](int n) { return Entry(n); });
    lines_.AddDeviceRows(serial, LinesOfFamily(serial), connected);
    lines_.SetDeviceKind(serial, false);
    RefreshGrid();
    return;
  }
  auto enable = [&](Pool first, Pool last, bool on) {
    int slot = -1;
    for (int p = static_cast<int>(first); p <= static_cast<int>(last) && slot < 0; ++p)
      slot = devices_->SlotOf(serial, static_cast<Pool>(p));
    if (slot < 0) return;
    for (int p = static_cast<int>(first); p <= static_cast<int>(last); ++p)
      if (QWidget* w = devices_->Control(static_cast<Pool>(p), slot)) w->setEnabled(on);
  };
  bool extended = serial.size() > 10 && serial[10] == 'X';
  char family = serial.size() > 8 ? serial[8] : '\0';
  if (family == 'M') enable(Pool::QmsMacEdits, Pool::QmsMaxLengthLabels, connected);
  if (family == 'T' && extended) enable(Pool::Qt4TransferLabels, Pool::Qt4ResetButtons, connected);
  if (family == 'C' && extended) enable(Pool::QcxTransferLabels, Pool::QcxResetButtons, connected);
  if (family == 'B' && extended) enable(Pool::QbxTransferLabels, Pool::QbxResetButtons, connected);
  if (family == 'M' && !rights_.MayChangeSettings()) {
    for (Pool p : {Pool::QmsSaveButtons, Pool::QmsCancelButtons, Pool::QmsResetButtons})
      if (QWidget* w = devices_->ControlOf(serial, p)) w->setEnabled(false);
  }
  if (auto* state = qobject_cast<QLabel*>(devices_->ControlOf(serial, Pool::DeviceStateLabels))) {
    QPalette pal = state->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgb(connected ? kGreen : kRed));
    state->setPalette(pal);
    state->setText(Q(Entry(connected ? 25 : 24)));
    state->adjustSize();
  }
  for (Pool p : {Pool::QbMsk1Labels, Pool::QbMsk2Labels, Pool::QbMsk1Edits, Pool::QbMsk2Edits})
    if (QWidget* w = devices_->ControlOf(serial, p)) w->setEnabled(connected);
  if (QWidget* detect = devices_->ControlOf(serial, Pool::QbDetectButtons)) {
    if (!connected || !synced) detect->setEnabled(false);
    else if (rights_.MayChangeSettings()) detect->setEnabled(true);
  }
  if (QWidget* save = devices_->ControlOf(serial, Pool::QbSaveMskButtons)) {
    if (!connected) save->setEnabled(false);
    else if (rights_.MayChangeSettings()) save->setEnabled(true);
  }
  if (auto* value = qobject_cast<QLabel*>(devices_->ControlOf(serial, Pool::QbSyncValueLabels))) {
    QWidget* caption = devices_->ControlOf(serial, Pool::QbSyncLabels);
    if (synced && connected) {
      QPalette pal = value->palette();
      pal.setColor(QPalette::WindowText, QColor::fromRgb(kGreen));
      value->setPalette(pal);
      value->setText(Q(Entry(27)));
    } else if (connected) {
      QPalette pal = value->palette();
      pal.setColor(QPalette::WindowText, QColor::fromRgb(kRed));
      value->setPalette(pal);
      value->setText(Q(Entry(28)));
    }
    value->setEnabled(connected);
    if (caption) caption->setEnabled(connected);
  }
  if (auto* bar = qobject_cast<QProgressBar*>(devices_->ControlOf(serial, Pool::DeviceQualityBars))) {
    bool on = synced && connected;
    bar->setValue(on ? std::clamp(quality, 0, 100) : 0);
    bar->setEnabled(on);
    if (QWidget* caption = devices_->ControlOf(serial, Pool::DeviceQualityLabels)) caption->setEnabled(on);
  }
  if (lines_.SetDeviceOnline(serial, connected)) RefreshGrid();
}

void MainWindow::ToggleListening(int row) {
  // One switch at a time: its stop and start go out in order on one thread.
  if (row < 0 || row >= lines_.RowCount() || listenSwitching_) return;
  const bool stop = lines_.listenRow != -1;
  const bool start = row != lines_.listenRow && rights_.MayListen();
  if (!stop && !start) return;
  lines_.listenRow = start ? row : -1;
  RefreshGrid();
  std::string serial, key;
  if (start) {
    const LineRow& r = lines_.Rows()[static_cast<std::size_t>(row)];
    serial = r.serial;
    key = LineKey(r.serial, r.line);
  }
  SwitchListening(stop, start, serial, key, false);
}

void MainWindow::SwitchListening(bool stop, bool start, const std::string& serial, const std::string& key,
                                 bool quiet) {
  if (listenSwitching_) {
    // A removed device's line stops once the switch on its way is done.
    stopAfterSwitch_ = stopAfterSwitch_ || quiet;
    return;
  }
  listenSwitching_ = true;
  // The start also waits for the previous playback to end; all of it off the window's thread.
  // The runner is stopped before listen_ and audio_ go.
  requests_->Run(
      [this, host = serverHost_, stop, start, serial, key](const SocketCancel& cancel) {
        auto send = [&](std::string_view bytes, bool answer) {
          if (answer) SendRequestForAnswer(host, bytes, 1, kDefaultTimeout, &cancel);
          else SendRequest(host, bytes, kDefaultTimeout, &cancel);
        };
        if (stop) StopListening(listen_, &audio_, send);
        if (start) StartListening(listen_, serial, key, send);
      },
      [this, quiet](RequestOutcome<std::monostate> outcome) {
        listenSwitching_ = false;
        if (!outcome) {
          // A failed stop leaves nothing listening; a start whose request failed stays shown.
          if (!listen_.active) {
            lines_.listenRow = -1;
            RefreshGrid();
          }
          if (quiet) Log("listen", outcome.error);
          else ShowMessage(this, QString::fromStdString(outcome.error));
        }
        if (std::exchange(stopAfterSwitch_, false) && listen_.active) SwitchListening(true, false, {}, {}, true);
      });
}

bool MainWindow::SaveLineNames(int row, const QString& oldName) {
  QTableWidgetItem* item = devices_->Conf()->item(row, 1);
  if (item == nullptr) return false;
  if (!rights_.MayChangeSettings()) {
    RefreshGrid();
    return false;
  }
  // The server keeps 16 characters of a name.
  std::string name = Trimmed(item->text().left(16).toStdString());
  lines_.Rows()[static_cast<std::size_t>(row)].name = name;
  auto groups = lines_.LineNames();
  if (!groups) {
    lines_.Rows()[static_cast<std::size_t>(row)].name = oldName.toStdString();
    RefreshGrid();
    return false;
  }
  RefreshGrid();
  Send(LineNamesRequest(*groups), kDefaultTimeout);
  return true;
}

void MainWindow::SearchDevices() {
  progressCount_ = 0;
  timer1_->start();
  ShowForm8(QStringLiteral("Подождите, идет поиск устройств..."));
  // The progress window counts its ten seconds on the timer while the request waits.
  Send(SearchDevicesRequest(), kSearchTimeout);
}

void MainWindow::Send(std::string bytes, std::chrono::milliseconds timeout, std::function<void()> sent) {
  requests_->Run(
      [host = serverHost_, bytes = std::move(bytes), timeout](const SocketCancel& cancel) {
        SendRequest(host, bytes, timeout, &cancel);
      },
      [this, sent = std::move(sent)](RequestOutcome<std::monostate> outcome) {
        if (!outcome) ShowMessage(this, QString::fromStdString(outcome.error));
        else if (sent) sent();
      });
}

// The progress window, made at its first use; shown without blocking, bar at 0.
QProgressBar* MainWindow::ShowForm8(const QString& caption) {
  if (form8_ == nullptr) {
    form8_ = new QWidget(this, Qt::Tool);
    form8_->setObjectName("Form8");
    auto* layout = new QVBoxLayout(form8_);
    auto* bar = new QProgressBar(form8_);
    bar->setObjectName("ProgressBar1");
    bar->setRange(0, 100);
    layout->addWidget(bar);
    form8_->resize(300, 60);
  }
  auto* bar = form8_->findChild<QProgressBar*>("ProgressBar1");
  form8_->setWindowTitle(caption);
  bar->setValue(0);
  form8_->show();
  return bar;
}

void MainWindow::RestartServer() {
  Send(RestartRequest(), kRestartTimeout, [this] { close(); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (loggedIn_) {
    loggedIn_ = false;
    try {
      SendRequest(serverHost_, LogoutRequest(), kDefaultTimeout);
      WriteConlan(ConlanOf(language_));
    } catch (const ConnectionError& e) {
      Log("logout", e.what());
    }
  }
  // A request still waiting is given up: its answer has no window left to go to.
  requests_->Stop();
  push_.Stop();
  dialog_->close();
  QWidget::closeEvent(event);
  QApplication::quit();
}

}  // namespace vl::console
