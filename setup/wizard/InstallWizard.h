// Setup's wizard: welcome, agreement, folder, components, the administrator's password,
// progress, finish. The install runs on a worker thread with the same plan as the command
// line; a failure is shown on the progress page and leaves Cancel (and Back) usable.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QWidget>
#include <thread>

#include "setup/Installer.h"

namespace vl::setup {

class InstallWizard : public QWidget {
  Q_OBJECT

 public:
  // The payload outlives the wizard; options carry the system paths and the installer folder.
  InstallWizard(const Payload& payload, InstallOptions options, QWidget* parent = nullptr);
  ~InstallWizard() override;

  int WizardStep() const { return wizardStep_; }
  static QString Caption() { return QStringLiteral("Установка Vocalon 6.14"); }

  // The controls, by the names the pages give them (tests find them by object name too).
  QPushButton *Button1, *Button2, *Button3, *Button4;
  QRadioButton *RadioButton1, *RadioButton2;
  QCheckBox *CheckBox1, *CheckBox2;
  QLineEdit* Edit1;
  QLineEdit *Password1, *Password2;
  QProgressBar* gauge;
  QLabel* ErrorLabel;

 signals:
  void Finished(bool installed);  // the window closed, however it was closed

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  enum Page { kWelcome, kAgreement, kFolder, kComponents, kPassword, kProgress, kFinish };
  void Show(Page page);
  void Button1Click();  // Back
  void Button2Click();  // Next
  void Button4Click();  // Browse
  void StartInstall();
  void InstallDone(const QString& error);
  bool NeedsPassword() const;

  const Payload& payload_;
  InstallOptions options_;
  QStackedWidget* pages_;
  int wizardStep_ = 0;
  bool installed_ = false;
  bool installing_ = false;
  std::thread worker_;
};

}  // namespace vl::setup
