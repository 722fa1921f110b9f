#include "setup/wizard/UninstallWizard.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "common/Names.h"
#include "common/platform/Accounts.h"
#include "common/platform/RootOnly.h"
#include "setup/wizard/WizardParts.h"

namespace vl::setup {

using namespace wizard;

UninstallWizard::UninstallWizard(std::filesystem::path ownFolder, QWidget* parent)
    : QWidget(parent), ownFolder_(std::move(ownFolder)) {
  setObjectName(QStringLiteral("TForm1"));
  setWindowTitle(Caption());

  Button1 = new QPushButton(QStringLiteral("< Назад"));
  Button2 = new QPushButton(QStringLiteral("Далее >"));
  Button3 = new QPushButton(QStringLiteral("Отмена"));
  CheckBox1 = new QCheckBox(QStringLiteral("Компоненты Vocalon сервера"));
  CheckBox2 = new QCheckBox(QStringLiteral("Программа для прослушивания звонков Vocalon Console"));
  Label1 = Title(Caption());
  gauge = new QProgressBar;
  ErrorLabel = ErrorLine();
  Name({{Button1, "Button1"}, {Button2, "Button2"}, {Button3, "Button3"}, {CheckBox1, "CheckBox1"},
        {CheckBox2, "CheckBox2"}, {Label1, "Label1"}, {gauge, "gauge"}, {ErrorLabel, "ErrorLabel"}});
  gauge->setRange(0, 100);

  // The header: the picture's colour in a band, the title beside it.
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("Panel1"));
  auto* headerRow = new QHBoxLayout(header);
  auto* band = new QLabel;
  band->setFixedSize(48, 48);
  band->setStyleSheet(QStringLiteral("background: #1f5fa8"));
  headerRow->addWidget(band);
  headerRow->addWidget(Label1, 1);

  pages_ = new QStackedWidget;
  pages_->addWidget(MakePage({new QLabel(QStringLiteral("Программа удалит Vocalon 6 с вашего компьютера.")),
                              new QLabel(QStringLiteral("Нажмите «Далее», чтобы продолжить."))}));
  pages_->addWidget(MakePage(
      {new QLabel(QStringLiteral("Выберите компоненты программы, которые вы хотите удалить.")), CheckBox1, CheckBox2}));
  pages_->addWidget(MakePage({gauge, ErrorLabel}));
  const char* panels[] = {"Panel2", "Panel3", "Panel5"};
  for (int i = 0; i < pages_->count(); ++i) pages_->widget(i)->setObjectName(QString::fromLatin1(panels[i]));
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(header);
  column->addWidget(pages_, 1);
  LayOut(this, body, Button1, Button2, Button3);

  remover_ = new QProcess(this);
  remover_->setProcessChannelMode(QProcess::SeparateChannels);
  // Uninstall prints "progress N" lines while it works.
  connect(remover_, &QProcess::readyReadStandardOutput, this, [this] {
    output_ += remover_->readAllStandardOutput();
    for (qsizetype end; (end = output_.indexOf('\n')) >= 0; output_.remove(0, end + 1)) {
      const QByteArray line = output_.left(end);
      if (line.startsWith("progress ")) gauge->setValue(line.mid(9).toInt());
    }
  });
  connect(remover_, &QProcess::finished, this, &UninstallWizard::RemovalDone);
  connect(remover_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) RemovalDone(-1, QProcess::CrashExit);
  });

  connect(Button1, &QPushButton::clicked, this, &UninstallWizard::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &UninstallWizard::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &QWidget::close);
  Button1->hide();
  Show(kIntro);
}

UninstallWizard::~UninstallWizard() {
  // A removal under way is let finish: it is not to be broken off half done.
  if (remover_->state() != QProcess::NotRunning) remover_->waitForFinished(-1);
}

// However the window is closed (Cancel, Finish, the title bar), the program's status says
// whether the removal was done; while it runs it is not broken off.
void UninstallWizard::closeEvent(QCloseEvent* event) {
  if (remover_->state() != QProcess::NotRunning) {
    event->ignore();
    return;
  }
  emit Finished(removed_);
  event->accept();
}

void UninstallWizard::Show(Page page) {
  wizardStep_ = page;
  pages_->setCurrentIndex(page);
  Button2->setFocus();
}

void UninstallWizard::Button2Click() {
  switch (wizardStep_) {
    case kIntro:
      Show(kComponents);
      Button1->show();
      Label1->setText(QStringLiteral("Выбор компонентов для удаления"));
      return;
    case kComponents:
      if (!CheckBox1->isChecked() && !CheckBox2->isChecked()) return;
      StartRemoval();
      return;
    case kProgress:
      if (removed_) close();  // "Готово"
      return;
    default:
      return;
  }
}

void UninstallWizard::Button1Click() {
  if (wizardStep_ == kComponents) {
    Show(kIntro);
    Button1->hide();
  } else if (wizardStep_ == kProgress && !removed_) {  // after a failure: choose again
    ErrorLabel->clear();
    Button2->setEnabled(true);
    Show(kComponents);
  }
}

void UninstallWizard::StartRemoval() {
  Show(kProgress);
  for (QPushButton* b : {Button1, Button2, Button3}) b->setEnabled(false);
  Label1->setText(QStringLiteral("Подождите. Идёт удаление Vocalon 6..."));
  ErrorLabel->clear();
  gauge->show();
  gauge->setValue(0);
  output_.clear();
  const std::filesystem::path program = ownFolder_ / names::kUninstall;
  // It runs as root: refused unless only root could have put it there.
  if (std::string why = CheckRootOnly(program); !why.empty()) {
    RemovalRefused(QStringLiteral("the uninstaller may have been changed by others than root (") +
                   QString::fromStdString(why) +
                   QStringLiteral("): nothing removed; run the installer again to put it right"));
    return;
  }
  const QString uninstall = QString::fromStdString(program.string());
  QStringList args = {QStringLiteral("--remove"), QStringLiteral("--progress")};
  if (CheckBox1->isChecked()) args << QStringLiteral("--server");
  if (CheckBox2->isChecked()) args << QStringLiteral("--console");
  // The removal needs root: the desktop's authentication agent asks for it.
  if (IsSuperuser()) {
    remover_->start(uninstall, args);
  } else {
    args.prepend(uninstall);
    remover_->start(QStringLiteral("pkexec"), args);
  }
}

void UninstallWizard::RemovalRefused(const QString& why) {
  ErrorLabel->setText(QStringLiteral("Удаление не выполнено: ") + why);
  Button1->setEnabled(true);
  Button3->setEnabled(true);
}

void UninstallWizard::RemovalDone(int exitCode, QProcess::ExitStatus status) {
  Button3->setEnabled(true);
  if (status != QProcess::NormalExit || exitCode != 0) {
    QString why = QString::fromUtf8(remover_->readAllStandardError()).trimmed();
    if (why.isEmpty()) why = remover_->errorString();
    RemovalRefused(why);
    return;
  }
  removed_ = true;
  gauge->setValue(100);
  gauge->hide();
  Label1->setText(QStringLiteral("Программа Vocalon 6 удалена"));
  Button1->hide();
  Button2->setEnabled(true);
  Button2->setText(QStringLiteral("Готово"));
}

}  // namespace vl::setup
