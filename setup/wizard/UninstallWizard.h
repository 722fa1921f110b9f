// Uninstall's window: intro, components, progress, done. The removal itself is the program
// Uninstall beside it (run through pkexec when the wizard is not root), so it is the same
// removal as from the command line; its progress lines feed the gauge. Since that runs as
// root, the wizard first checks that only root could have put it there. A failure is shown
// on the progress page and leaves Cancel (and Back) usable.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>
#include <filesystem>

namespace vl::setup {

class UninstallWizard : public QWidget {
  Q_OBJECT

 public:
  // ownFolder: the install root, where Uninstall lies beside the wizard.
  explicit UninstallWizard(std::filesystem::path ownFolder, QWidget* parent = nullptr);
  ~UninstallWizard() override;

  int WizardStep() const { return wizardStep_; }
  static QString Caption() { return QStringLiteral("Удаление Vocalon 6"); }

  QPushButton *Button1, *Button2, *Button3;
  QCheckBox *CheckBox1, *CheckBox2;
  QLabel* Label1;
  QProgressBar* gauge;
  QLabel* ErrorLabel;

 signals:
  void Finished(bool removed);  // the window closed, however it was closed

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  enum Page { kIntro, kComponents, kProgress };
  void Show(Page page);
  void Button1Click();  // Back
  void Button2Click();  // Next
  void StartRemoval();
  void RemovalDone(int exitCode, QProcess::ExitStatus status);
  void RemovalRefused(const QString& why);  // on the progress page; Back and Cancel usable

  std::filesystem::path ownFolder_;
  QStackedWidget* pages_;
  QProcess* remover_;
  QByteArray output_;
  int wizardStep_ = 0;
  bool removed_ = false;
};

}  // namespace vl::setup
