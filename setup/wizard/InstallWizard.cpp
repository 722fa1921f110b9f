#include "setup/wizard/InstallWizard.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <filesystem>

#include "common/Names.h"
#include "setup/wizard/WizardParts.h"

namespace vl::setup {
namespace {

using namespace wizard;

const char kAgreementText[] =
    "Лицензионное соглашение на программное обеспечение Vocalon 6.\n\n"
    "Устанавливая программу, вы соглашаетесь использовать её для записи телефонных разговоров "
    "в соответствии с законодательством, действующим в месте её применения, и уведомлять "
    "собеседников о записи разговора, где этого требует закон.\n\n"
    "Программа поставляется «как есть», без каких-либо гарантий.";

}  // namespace

InstallWizard::InstallWizard(const Payload& payload, InstallOptions options, QWidget* parent)
    : QWidget(parent), payload_(payload), options_(std::move(options)) {
  setObjectName(QStringLiteral("TForm1"));
  setWindowTitle(Caption());

  Button1 = new QPushButton(QStringLiteral("< Назад"));
  Button2 = new QPushButton(QStringLiteral("Далее >"));
  Button3 = new QPushButton(QStringLiteral("Отмена"));
  Button4 = new QPushButton(QStringLiteral("Обзор..."));
  RadioButton1 = new QRadioButton(QStringLiteral("Я принимаю условия Лицензионного соглашения"));
  RadioButton2 = new QRadioButton(QStringLiteral("Я не принимаю условия Лицензионного соглашения"));
  CheckBox1 = new QCheckBox(QStringLiteral("Компоненты Vocalon сервера "));
  CheckBox2 = new QCheckBox(QStringLiteral("Программа прослушивания звонков Vocalon Console"));
  Edit1 = new QLineEdit;
  Password1 = new QLineEdit;
  Password2 = new QLineEdit;
  gauge = new QProgressBar;
  ErrorLabel = ErrorLine();
  Name({{Button1, "Button1"}, {Button2, "Button2"}, {Button3, "Button3"}, {Button4, "Button4"},
        {RadioButton1, "RadioButton1"}, {RadioButton2, "RadioButton2"}, {CheckBox1, "CheckBox1"},
        {CheckBox2, "CheckBox2"}, {Edit1, "Edit1"}, {Password1, "Password1"}, {Password2, "Password2"},
        {gauge, "gauge"}, {ErrorLabel, "ErrorLabel"}});

  RadioButton2->setChecked(true);
  CheckBox1->setChecked(true);
  CheckBox2->setChecked(true);
  Edit1->setReadOnly(true);
  Password1->setEchoMode(QLineEdit::Password);
  Password2->setEchoMode(QLineEdit::Password);
  gauge->setRange(0, 100);

  auto* memo = new QPlainTextEdit(QString::fromUtf8(kAgreementText));
  memo->setObjectName(QStringLiteral("Memo1"));
  memo->setReadOnly(true);
  auto* folderGroup = new QWidget;
  auto* folderRow = new QHBoxLayout(folderGroup);
  folderRow->setContentsMargins(0, 0, 0, 0);
  folderRow->addWidget(Edit1, 1);
  folderRow->addWidget(Button4);

  pages_ = new QStackedWidget;
  pages_->addWidget(MakePage({Title(QStringLiteral("Вас приветствует мастер")),
                          Title(QStringLiteral("установки Vocalon 6.14")),
                          new QLabel(QStringLiteral("Программа установит Vocalon 6 на ваш компьютер.")),
                          new QLabel(QStringLiteral("Нажмите «Далее», чтобы продолжить."))},
                         true));
  pages_->addWidget(MakePage({Title(QStringLiteral("Лицензионное соглашение")), memo, RadioButton1, RadioButton2}));
  pages_->addWidget(MakePage({Title(QStringLiteral("Выбор папки установки")),
                          new QLabel(QStringLiteral("Каталог установки")), folderGroup}));
  pages_->addWidget(MakePage({Title(QStringLiteral("Выбор компонентов устанавливаемой программы")), CheckBox1,
                          CheckBox2}));
  pages_->addWidget(MakePage({Title(QStringLiteral("Пароль администратора")),
                          new QLabel(QStringLiteral("Пароль пользователя «Administrator»:")), Password1,
                          new QLabel(QStringLiteral("Повторите пароль:")), Password2}));
  pages_->addWidget(MakePage({Title(QStringLiteral("Подождите. Идёт копирование файлов...")), gauge, ErrorLabel}));
  pages_->addWidget(MakePage({Title(QStringLiteral("Завершение мастера установки")),
                          new QLabel(QStringLiteral("Установка Vocalon 6.14 выполнена")),
                          new QLabel(QStringLiteral("Нажмите «Готово», чтобы закрыть мастер."))},
                         true));
  const char* panels[] = {"Panel1", "Panel7", "Panel2", "Panel3", "PasswordPanel", "setup", "Panel4"};
  for (int i = 0; i < pages_->count(); ++i) pages_->widget(i)->setObjectName(QString::fromLatin1(panels[i]));

  LayOut(this, pages_, Button1, Button2, Button3);

  connect(Button1, &QPushButton::clicked, this, &InstallWizard::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &InstallWizard::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &QWidget::close);
  connect(Button4, &QPushButton::clicked, this, &InstallWizard::Button4Click);
  connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
    if (wizardStep_ == kAgreement) Button2->setEnabled(on);
  });
  Button1->hide();
  Show(kWelcome);
}

InstallWizard::~InstallWizard() {
  if (worker_.joinable()) worker_.join();
}

// However the window is closed (Cancel, Finish, the title bar), the program's status says
// whether the system was installed; while the install runs it is not broken off.
void InstallWizard::closeEvent(QCloseEvent* event) {
  if (installing_) {
    event->ignore();
    return;
  }
  emit Finished(installed_);
  event->accept();
}

void InstallWizard::Show(Page page) {
  wizardStep_ = page;
  pages_->setCurrentIndex(page);
  // Enter is Next on every page; the focus goes where typing or Space does something.
  if (page == kFolder) Button4->setFocus();
  else if (page == kPassword) Password1->setFocus();
  else Button2->setFocus();
}

bool InstallWizard::NeedsPassword() const {
  std::error_code ec;
  const std::filesystem::path root = Edit1->text().toStdString();
  return CheckBox1->isChecked() &&
         !std::filesystem::exists(root / names::kManagerFolder / names::kSettingsFile, ec) &&
         FindInstallation(options_.system.registryFile, root).mode == 0;
}

void InstallWizard::Button2Click() {
  switch (wizardStep_) {
    case kWelcome:
      Show(kAgreement);
      Button2->setEnabled(RadioButton1->isChecked());
      Button1->show();
      (RadioButton1->isChecked() ? RadioButton1 : RadioButton2)->setFocus();  // arrows choose
      return;
    case kAgreement:
      Edit1->setText(QString::fromStdString(std::string(kDefaultRoot)));
      Show(kFolder);
      return;
    case kFolder:
      Show(kComponents);
      return;
    case kComponents:
      if (!CheckBox1->isChecked() && !CheckBox2->isChecked()) return;
      if (NeedsPassword()) Show(kPassword);
      else StartInstall();
      return;
    case kPassword:
      if (Password1->text() != Password2->text()) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Пароли не совпадают."));
        return;
      }
      if (Password1->text().isEmpty() &&
          QMessageBox::question(this, windowTitle(),
                                QStringLiteral("Пароль пуст: любой, кто подключится к серверу, войдёт как "
                                               "администратор. Продолжить без пароля?")) != QMessageBox::Yes)
        return;
      StartInstall();
      return;
    case kFinish:
      close();
      return;
    default:
      return;
  }
}

void InstallWizard::Button1Click() {
  switch (wizardStep_) {
    case kAgreement:
      Show(kWelcome);
      Button2->setEnabled(true);
      Button1->hide();
      return;
    case kFolder:
      Show(kAgreement);
      Button2->setEnabled(RadioButton1->isChecked());
      return;
    case kComponents:
      Show(kFolder);  // Edit1 keeps its text
      return;
    case kPassword:
      Show(kComponents);
      return;
    case kProgress:  // after a failure: back to the folder
      ErrorLabel->clear();
      Button2->setEnabled(true);
      Show(kFolder);
      return;
    default:
      return;
  }
}

void InstallWizard::Button4Click() {
  const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Выберите каталог"));
  if (!folder.isEmpty()) Edit1->setText(folder + QStringLiteral("/Vocalon6"));
}

void InstallWizard::StartInstall() {
  Show(kProgress);
  Button1->setEnabled(false);
  Button2->setEnabled(false);
  Button3->setEnabled(false);
  installing_ = true;
  ErrorLabel->clear();
  gauge->setValue(0);
  options_.root = Edit1->text().toStdString();
  options_.server = CheckBox1->isChecked();
  options_.console = CheckBox2->isChecked();
  options_.adminPassword = Password1->text().toStdString();
  if (worker_.joinable()) worker_.join();
  worker_ = std::thread([this, options = options_] {
    const std::string error = Install(options, payload_, [this](int value) {
      QMetaObject::invokeMethod(gauge, [this, value] { gauge->setValue(value); }, Qt::QueuedConnection);
    });
    QMetaObject::invokeMethod(
        this, [this, error = QString::fromStdString(error)] { InstallDone(error); }, Qt::QueuedConnection);
  });
}

void InstallWizard::InstallDone(const QString& error) {
  installing_ = false;
  Button3->setEnabled(true);
  if (!error.isEmpty()) {
    // The error stays on the page; Cancel ends, Back goes to the folder to try again.
    ErrorLabel->setText(QStringLiteral("Установка не выполнена: ") + error);
    Button1->setEnabled(true);
    return;
  }
  installed_ = true;
  gauge->setValue(100);
  Show(kFinish);
  Button1->hide();
  Button2->setEnabled(true);
  Button2->setText(QStringLiteral("Готово"));
}

}  // namespace vl::setup
