// The general settings page (Frame21): shows the console's copy of the settings, lets a user
// with the right change them and sends them back in one "b" request; the copy then holds
// what was sent. The SQL password edit starts empty every time: empty keeps the server's.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/RequestRunner.h"
#include "console/core/LoginRules.h"
#include "console/core/SettingsBlock.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QGroupBox;

namespace vl::console {

// What the page needs of its window.
struct SettingsContext {
  std::function<std::string(int)> entry;  // language entry n
  std::function<ConsoleRights()> rights;
  std::function<std::string()> host;      // ServerHost
  std::function<bool()> serverIsLocal;
  // The window's device list (serial, lines are extensions) and a save's change to it.
  std::function<std::vector<std::pair<std::string, bool>>()> devices;
  std::function<void(const std::string& serial, bool extensions)> setDeviceKind;
  RequestRunner* requests = nullptr;      // where the save runs
};

class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  SettingsPage(QWidget* parent, SettingsContext context);

  // The copy from the login; the save button follows the rights.
  void Load(SettingsCopy copy);
  const SettingsCopy& Copy() const { return copy_; }
  // Refills every control from the copy (the menu item shows the page after this).
  void Fill();
  void ApplyLanguage();
  // The save button: false when nothing is sent (no right, bad input, a save still on its
  // way). The request runs off the window's thread with the button disabled; a failure is
  // shown when it reports, success updates the copy and emits Saved.
  bool Save();

  // The folder browser; tests replace it. Empty: cancelled.
  std::function<QString()> chooseFolder;

 signals:
  void Saved();  // sent, and the copy holds what was sent

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyModeRules();
  void ChooseFolder(QLineEdit* edit);
  void ShowMinuteSize(QComboBox* box);
  void FillLineKinds();
  QString Entry(int n) const;

  SettingsContext context_;
  SettingsCopy copy_;
  FormatItems qtItems_, otherItems_;
  std::vector<std::pair<std::string, bool>> devices_;  // as ComboBox4 lists them
  bool saving_ = false;  // a save is on its way to the server

  QCheckBox *checkBox1_, *checkBox2_, *checkBox3_, *checkBox4_, *checkBox5_, *checkBox6_, *checkBox7_;
  QLabel *label1_, *label2_, *label3_, *label4_, *label5_, *label6_, *label7_, *label8_, *label9_;
  QLabel *label13_, *label14_, *label15_;
  QComboBox *comboBox1_, *comboBox2_, *comboBox3_, *comboBox4_;
  QLineEdit *edit1_, *edit2_, *edit3_, *edit4_, *edit5_, *edit6_, *edit7_, *edit8_, *edit9_;
  QPushButton *speedButton1_, *speedButton2_, *speedButton3_, *cxButton1_;
  QRadioButton *radioButton1_, *radioButton2_, *radioButton3_, *radioButton4_, *radioButton5_, *radioButton6_;
  QSpinBox *spinEdit1_, *spinEdit2_, *spinEdit3_;
  QGroupBox *cxGroupBox1_, *cxGroupBox2_;
};

}  // namespace vl::console
