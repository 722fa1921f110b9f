#include "console/RecordDialogs.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "console/WhiteBackground.h"

namespace vl::console {
namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

QueryDialog::QueryDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("Form3");
  setWindowTitle(QStringLiteral("Отбор записей"));
  setFixedSize(282, 332);
  SetWhiteBackground(this);
  QFont f("Tahoma", 8);
  f.setBold(true);
  setFont(f);
  auto* grid = new QGridLayout(this);
  auto make = [](auto* w, const char* name) {
    w->setObjectName(name);
    return w;
  };
  checkBox3_ = make(new QCheckBox(this), "CheckBox3");
  label1_ = make(new QLabel(QStringLiteral("С:"), this), "Label1");
  date1_ = make(new QDateEdit(this), "Date1");
  time1_ = make(new QTimeEdit(QTime(0, 0, 0), this), "Time1");
  checkBox4_ = make(new QCheckBox(this), "CheckBox4");
  label2_ = make(new QLabel(QStringLiteral("По:"), this), "Label2");
  date2_ = make(new QDateEdit(this), "Date2");
  time2_ = make(new QTimeEdit(QTime(23, 59, 59), this), "Time2");
  for (QDateEdit* d : {date1_, date2_}) {
    d->setDisplayFormat("dd.MM.yyyy");
    d->setCalendarPopup(true);
  }
  for (QTimeEdit* t : {time1_, time2_}) t->setDisplayFormat("HH:mm:ss");
  checkBox3_->setChecked(true);
  checkBox4_->setChecked(true);
  checkBox1_ = make(new QCheckBox(QStringLiteral("По линиям"), this), "CheckBox1");
  edit1_ = make(new QLineEdit(this), "Edit1");
  checkBox2_ = make(new QCheckBox(QStringLiteral("По внутренним номерам"), this), "CheckBox2");
  edit2_ = make(new QLineEdit(this), "Edit2");
  checkBox5_ = make(new QCheckBox(QStringLiteral("По номерам"), this), "CheckBox5");
  edit3_ = make(new QLineEdit(this), "Edit3");
  for (QLineEdit* e : {edit1_, edit2_, edit3_}) {
    e->setEnabled(false);
    e->setMaxLength(500);  // the request's field: a longer list would reach the server cut
  }
  button1_ = make(new QPushButton(QStringLiteral("ОК"), this), "Button1");
  button2_ = make(new QPushButton(QStringLiteral("Отмена"), this), "Button2");
  button1_->setDefault(true);

  // Each bound's box beside its caption, the pickers after them; the last column takes what
  // width is left, so the first three stay together.
  grid->setContentsMargins(14, 14, 14, 12);
  grid->setColumnStretch(3, 1);
  grid->addWidget(checkBox3_, 0, 0);
  grid->addWidget(label1_, 0, 1);
  grid->addWidget(date1_, 0, 2);
  grid->addWidget(time1_, 1, 2);
  grid->addWidget(checkBox4_, 2, 0);
  grid->addWidget(label2_, 2, 1);
  grid->addWidget(date2_, 2, 2);
  grid->addWidget(time2_, 3, 2);
  grid->addWidget(checkBox1_, 4, 0, 1, 4);
  grid->addWidget(edit1_, 5, 0, 1, 4);
  grid->addWidget(checkBox2_, 6, 0, 1, 4);
  grid->addWidget(edit2_, 7, 0, 1, 4);
  grid->addWidget(checkBox5_, 8, 0, 1, 4);
  grid->addWidget(edit3_, 9, 0, 1, 4);
  grid->setRowStretch(10, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(button1_);
  buttons->addWidget(button2_);
  grid->addLayout(buttons, 11, 0, 1, 4);

  connect(checkBox1_, &QCheckBox::toggled, edit1_, &QWidget::setEnabled);
  connect(checkBox2_, &QCheckBox::toggled, edit2_, &QWidget::setEnabled);
  connect(checkBox5_, &QCheckBox::toggled, edit3_, &QWidget::setEnabled);
  connect(checkBox3_, &QCheckBox::toggled, this, [this](bool on) {
    date1_->setEnabled(on);
    time1_->setEnabled(on);
  });
  connect(checkBox4_, &QCheckBox::toggled, this, [this](bool on) {
    date2_->setEnabled(on);
    time2_->setEnabled(on);
  });
  connect(button1_, &QPushButton::clicked, this, &QDialog::accept);
  connect(button2_, &QPushButton::clicked, this, &QDialog::reject);
  SetToday();
}

void QueryDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter p(this);
  p.setPen(QPen(kDialogEdge, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void QueryDialog::SetToday() {
  date1_->setDate(QDate::currentDate());
  date2_->setDate(QDate::currentDate());
}

void QueryDialog::ApplyLanguage(const std::function<std::string(int)>& entry) {
  setWindowTitle(Q(entry(116)));
  label1_->setText(Q(entry(76)));
  label2_->setText(Q(entry(77)));
  checkBox1_->setText(Q(entry(78)));
  checkBox2_->setText(Q(entry(79)));
  button1_->setText(Q(entry(80)));
  button2_->setText(Q(entry(81)));
}

void QueryDialog::Prepare(const ActiveQuery& shown) {
  edit1_->setText(Q(shown.LinesText));
  edit2_->setText(Q(shown.ExtensionsText));
  checkBox1_->setChecked(shown.ByLines);
  checkBox2_->setChecked(shown.ByExtensions);
}

QueryForm QueryDialog::Form() const {
  QueryForm f;
  f.UseFrom = checkBox3_->isChecked();
  f.FromDate = date1_->date().toString("dd.MM.yyyy").toStdString();
  f.FromTime = time1_->time().toString("HH:mm:ss").toStdString();
  f.UseTo = checkBox4_->isChecked();
  f.ToDate = date2_->date().toString("dd.MM.yyyy").toStdString();
  f.ToTime = time2_->time().toString("HH:mm:ss").toStdString();
  f.UseLines = checkBox1_->isChecked();
  f.Lines = edit1_->text().toStdString();
  f.UseExtensions = checkBox2_->isChecked();
  f.Extensions = edit2_->text().toStdString();
  f.UseNumbers = checkBox5_->isChecked();
  f.Numbers = edit3_->text().toStdString();
  return f;
}

FindDialog::FindDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("FindDialog1");
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  edit_ = new QLineEdit(this);
  edit_->setObjectName("FindText");
  layout->addWidget(edit_);
  auto* row = new QHBoxLayout;
  wholeWord_ = new QCheckBox(QStringLiteral("Только слово целиком"), this);
  wholeWord_->setObjectName("WholeWord");
  up_ = new QRadioButton(QStringLiteral("Вверх"), this);
  up_->setObjectName("Up");
  down_ = new QRadioButton(QStringLiteral("Вниз"), this);
  down_->setObjectName("Down");
  down_->setChecked(true);
  row->addWidget(wholeWord_);
  row->addStretch();
  row->addWidget(up_);
  row->addWidget(down_);
  layout->addLayout(row);
  find_ = new QPushButton(QStringLiteral("Найти далее"), this);
  find_->setObjectName("FindNext");
  find_->setDefault(true);
  layout->addWidget(find_);
  connect(find_, &QPushButton::clicked, this, &FindDialog::FindPressed);
}

void FindDialog::ApplyLanguage(const std::function<std::string(int)>& entry) {
  setWindowTitle(Q(entry(98)));
}

OpenWithDialog::OpenWithDialog(QWidget* parent, std::vector<DesktopApp> apps)
    : QDialog(parent), apps_(std::move(apps)) {
  setObjectName("OpenWith");
  setWindowTitle(QStringLiteral("Открыть с помощью"));
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName("Programs");
  for (const DesktopApp& app : apps_) list_->addItem(Q(app.name));
  if (!apps_.empty()) list_->setCurrentRow(0);
  layout->addWidget(list_);
  auto* row = new QHBoxLayout;
  path_ = new QLineEdit(this);
  path_->setObjectName("ProgramPath");
  path_->setPlaceholderText(QStringLiteral("Другая программа…"));
  auto* browse = new QPushButton(QStringLiteral("Обзор…"), this);
  browse->setObjectName("Browse");
  row->addWidget(path_);
  row->addWidget(browse);
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(list_, &QListWidget::currentRowChanged, this, [this](int) { path_->clear(); });
  connect(browse, &QPushButton::clicked, this, [this] {
    QString file = QFileDialog::getOpenFileName(this, windowTitle(), QStringLiteral("/usr/bin"));
    if (!file.isEmpty()) {
      path_->setText(file);
      list_->clearSelection();
    }
  });
  resize(360, 320);
}

std::vector<std::string> OpenWithDialog::Command(const std::string& file) const {
  QString path = path_->text().trimmed();
  if (!path.isEmpty()) return {path.toStdString(), file};
  int row = list_->currentRow();
  if (row < 0 || static_cast<std::size_t>(row) >= apps_.size()) return {};
  return LaunchArguments(apps_[static_cast<std::size_t>(row)], file);
}

}  // namespace vl::console
