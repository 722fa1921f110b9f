#include "console/AboutBox.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "console/ClickLabel.h"

namespace vl::console {

void OpenMakerWebAddress() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kMakerWebAddress))); }

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutBox");
  setFixedSize(230, 200);
  setModal(true);
  auto* product = new QLabel(QStringLiteral("Vocalon"), this);
  product->setObjectName("ProductName");
  QFont big = product->font();
  big.setPointSize(14);
  big.setBold(true);
  product->setFont(big);
  product->setGeometry(16, 12, 198, 28);
  auto* version = new QLabel(QStringLiteral("Version 6.14"), this);
  version->setObjectName("Version");
  version->setGeometry(16, 44, 198, 16);
  internet_ = new QLabel(this);
  internet_->setGeometry(16, 76, 60, 16);
  auto* web = new ClickLabel("Label1", QString::fromLatin1(kMakerWebAddress), this, true);
  web->move(76, 76);
  web->adjustSize();
  mail_ = new QLabel(this);
  mail_->setGeometry(16, 100, 60, 16);
  auto* support = new ClickLabel("Label2", QString::fromLatin1(kSupportMailAddress), this, true);
  support->move(76, 100);
  support->adjustSize();
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName("OKButton");
  ok->setDefault(true);
  ok->setGeometry(78, 160, 75, 25);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(web, &ClickLabel::clicked, this, [] { OpenMakerWebAddress(); });
  connect(support, &ClickLabel::clicked, this, [] {
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + QString::fromLatin1(kSupportMailAddress)));
  });
  SetTexts(QStringLiteral("О программе"), QStringLiteral("Internet:"), QStringLiteral("E-mail:"));
}

void AboutBox::SetTexts(const QString& caption, const QString& internet, const QString& mail) {
  setWindowTitle(caption);
  internet_->setText(internet);
  mail_->setText(mail);
}

}  // namespace vl::console
