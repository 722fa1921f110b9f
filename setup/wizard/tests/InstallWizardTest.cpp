// The wizard on Qt's offscreen platform, installing from a real packed installer into a
// temporary root: the page order, the agreement and components rules, the password page, a
// failure that leaves Cancel usable, and pictures of every page in
// <build>/test-output/setup-wizard.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>

#include "common/Names.h"
#include "common/platform/Process.h"
#include "setup/InstallLayout.h"
#include "setup/wizard/InstallWizard.h"
#include "tests/support/BuildTree.h"
#include "tests/support/TempDir.h"

namespace vl::setup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path OutputFolder() { return test::TestOutputDir() / "setup-wizard"; }

bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

class InstallWizardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shipped_ = new test::TempDir;
    auto packed = RunCommand(test::BuiltProgramsDir() / "vl-pack-setup",
                             {(test::BuiltProgramsDir() / "Setup").string(), test::BuiltProgramsDir().string(),
                              (*shipped_ / "SetupVocalon").string()},
                             300s);
    ok_ = packed && packed->exitStatus == 0;
  }
  static void TearDownTestSuite() { delete shipped_; }

  void SetUp() override {
    ASSERT_TRUE(ok_);
    if (geteuid() != 0) GTEST_SKIP() << "the install makes the service account: needs root";
    setenv("VOCALON_SYSTEM_ROOT", system_.Path().c_str(), 1);
    setenv("VOCALON_REGISTRY", (system_ / "registry.ini").c_str(), 1);
    auto payload = Payload::Open(*shipped_ / "SetupVocalon", kPayloadChunks);
    ASSERT_TRUE(payload) << payload.error();
    payload_ = std::make_unique<Payload>(std::move(*payload));
    InstallOptions options;
    options.system = SystemPaths::FromEnvironment();
    wizard_ = std::make_unique<InstallWizard>(*payload_, options);
    wizard_->show();
    fs::create_directories(OutputFolder());
  }

  void Save(const char* name) { wizard_->grab().save(QString::fromStdString((OutputFolder() / name).string())); }
  void Next() { wizard_->Button2->click(); }

  static test::TempDir* shipped_;
  static bool ok_;
  test::TempDir system_, base_;
  std::unique_ptr<Payload> payload_;
  std::unique_ptr<InstallWizard> wizard_;
};
test::TempDir* InstallWizardTest::shipped_ = nullptr;
bool InstallWizardTest::ok_ = false;

TEST_F(InstallWizardTest, PagesInOrderThenInstallsWithThePasswordGiven) {
  InstallWizard& w = *wizard_;
  Save("1-welcome.png");
  Next();
  EXPECT_EQ(w.WizardStep(), 1);
  EXPECT_FALSE(w.Button2->isEnabled());  // "Я не принимаю ..." is selected at start
  Save("2-agreement.png");
  w.RadioButton1->click();
  EXPECT_TRUE(w.Button2->isEnabled());
  w.RadioButton2->click();
  EXPECT_FALSE(w.Button2->isEnabled());
  w.RadioButton1->click();
  Next();
  EXPECT_EQ(w.Edit1->text().toStdString(), "/opt/Vocalon6");
  Save("3-folder.png");
  const fs::path root = base_ / "opt/Vocalon6";
  w.Edit1->setText(QString::fromStdString(root.string()));
  Next();
  Save("4-components.png");
  w.CheckBox1->setChecked(false);
  w.CheckBox2->setChecked(false);
  Next();
  EXPECT_EQ(w.WizardStep(), 3);  // nothing chosen: Next does nothing
  w.CheckBox1->setChecked(true);
  w.CheckBox2->setChecked(true);
  Next();
  EXPECT_EQ(w.WizardStep(), 4);
  Save("5-password.png");
  w.Password1->setText(QStringLiteral("pw1"));
  w.Password2->setText(QStringLiteral("pw1"));
  Next();
  ASSERT_TRUE(WaitFor([&] { return w.Button2->text() == QStringLiteral("Готово") || !w.ErrorLabel->text().isEmpty(); },
                      300000))
      << "the install did not end";
  EXPECT_EQ(w.ErrorLabel->text().toStdString(), "");
  Save("7-finish.png");
  EXPECT_TRUE(fs::exists(root / "VLService/VLService"));
  EXPECT_TRUE(fs::exists(root / "VLManager/data"));
  EXPECT_TRUE(w.Button3->isEnabled());
}

TEST_F(InstallWizardTest, FailedInstallShowsItsErrorAndKeepsCancel) {
  InstallWizard& w = *wizard_;
  Next();
  w.RadioButton1->click();
  Next();
  w.Edit1->setText(QStringLiteral("/etc"));  // not a folder to install into
  Next();
  w.CheckBox1->setChecked(false);  // the console alone: no password page
  Next();
  ASSERT_TRUE(WaitFor([&] { return !w.ErrorLabel->text().isEmpty(); }, 60000));
  Save("6-failed.png");
  EXPECT_NE(w.ErrorLabel->text().toStdString().find("not a folder to install into"), std::string::npos);
  EXPECT_TRUE(w.Button3->isEnabled());
  EXPECT_TRUE(w.Button1->isEnabled());
  w.Button1->click();  // back to the folder, to choose another
  EXPECT_EQ(w.WizardStep(), 2);
  EXPECT_TRUE(fs::is_empty(system_.Path()));
}

}  // namespace
}  // namespace vl::setup

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
