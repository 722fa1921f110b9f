// The dialogs of the records page: the record selection (Form3), the find dialog over one
// grid column (FindDialog1) and the choice of a program to open a recording with.
#pragma once

#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <functional>
#include <string>
#include <vector>

#include "console/core/DesktopApps.h"
#include "console/core/RecordQuery.h"

namespace vl::console {

class QueryDialog : public QDialog {
  Q_OBJECT
 public:
  explicit QueryDialog(QWidget* parent);
  // Texts from the current language.
  void ApplyLanguage(const std::function<std::string(int)>& entry);
  // Puts the shown query's filters back (the bounds keep their own state).
  void Prepare(const ActiveQuery& shown);
  QueryForm Form() const;
  void SetToday();

 protected:
  // A white dialog over the white records page: its own edge keeps it apart from the page,
  // also where no window manager frames it.
  void paintEvent(QPaintEvent* event) override;

 private:
  QCheckBox *checkBox1_, *checkBox2_, *checkBox3_, *checkBox4_, *checkBox5_;
  QLabel *label1_, *label2_;
  QDateEdit *date1_, *date2_;
  QTimeEdit *time1_, *time2_;
  QLineEdit *edit1_, *edit2_, *edit3_;
  QPushButton *button1_, *button2_;
};

class FindDialog : public QDialog {
  Q_OBJECT
 public:
  explicit FindDialog(QWidget* parent);
  QString Pattern() const { return edit_->text(); }
  bool WholeWord() const { return wholeWord_->isChecked(); }
  bool Down() const { return down_->isChecked(); }
  void ApplyLanguage(const std::function<std::string(int)>& entry);

 signals:
  void FindPressed();

 private:
  QLineEdit* edit_;
  QCheckBox* wholeWord_;
  QRadioButton* up_;
  QRadioButton* down_;
  QPushButton* find_;
};

// Lists the programs registered for WAV files and offers any other program by its path.
class OpenWithDialog : public QDialog {
  Q_OBJECT
 public:
  OpenWithDialog(QWidget* parent, std::vector<DesktopApp> apps);
  // The program and its arguments for file, once accepted; empty when nothing was chosen.
  std::vector<std::string> Command(const std::string& file) const;

 private:
  std::vector<DesktopApp> apps_;
  QListWidget* list_;
  QLineEdit* path_;
};

}  // namespace vl::console
