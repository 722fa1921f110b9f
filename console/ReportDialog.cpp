#include "console/ReportDialog.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>

namespace vl::console {
namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

ReportDialog::ReportDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("Form7");
  setWindowTitle(QStringLiteral("Отчет"));
  setFixedSize(242, 249);
  QFont f("Tahoma", 8);
  f.setBold(true);
  setFont(f);
  auto make = [](auto* w, const char* name) {
    w->setObjectName(name);
    return w;
  };
  label1_ = make(new QLabel(QStringLiteral("С:"), this), "Label1");
  date1_ = make(new QDateEdit(QDate::currentDate(), this), "Date1");
  label2_ = make(new QLabel(QStringLiteral("По:"), this), "Label2");
  date2_ = make(new QDateEdit(QDate::currentDate(), this), "Date2");
  for (QDateEdit* d : {date1_, date2_}) {
    d->setDisplayFormat("dd.MM.yyyy");
    d->setCalendarPopup(true);
  }
  comboBox1_ = make(new QComboBox(this), "ComboBox1");
  comboBox1_->addItems({QStringLiteral("Отчет по Ext"), QStringLiteral("Отчет по CO")});
  button1_ = make(new QPushButton(QStringLiteral("OK"), this), "Button1");
  button2_ = make(new QPushButton(QStringLiteral("Отмена"), this), "Button2");
  button1_->setDefault(true);

  auto* grid = new QGridLayout(this);
  grid->addWidget(label1_, 0, 0);
  grid->addWidget(date1_, 0, 1);
  grid->addWidget(label2_, 1, 0);
  grid->addWidget(date2_, 1, 1);
  grid->addWidget(comboBox1_, 2, 0, 1, 2);
  grid->setRowStretch(3, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(button1_);
  buttons->addWidget(button2_);
  grid->addLayout(buttons, 4, 0, 1, 2);
  connect(button1_, &QPushButton::clicked, this, &QDialog::accept);
  connect(button2_, &QPushButton::clicked, this, &QDialog::reject);
}

void ReportDialog::ApplyLanguage(const std::function<std::string(int)>& entry) {
  setWindowTitle(Q(entry(163)));
  label1_->setText(Q(entry(76)));
  label2_->setText(Q(entry(77)));
  comboBox1_->clear();
  comboBox1_->addItems({Q(entry(153)), Q(entry(154))});
  comboBox1_->setCurrentIndex(0);
  button1_->setText(Q(entry(155)));
  button2_->setText(Q(entry(156)));
}

ReportForm ReportDialog::Form() const {
  ReportForm form;
  form.DateFrom = date1_->date().toString("dd.MM.yyyy").toStdString();
  form.DateTo = date2_->date().toString("dd.MM.yyyy").toStdString();
  form.Grouping = comboBox1_->currentIndex() == 1 ? ReportGrouping::Line : ReportGrouping::Extension;
  return form;
}

}  // namespace vl::console
