// The report dialog (Form7): the first and last day of the period and the grouping, per
// extension or per line. It keeps its choices between uses.
#pragma once

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <string>

#include "console/core/CallReport.h"

namespace vl::console {

class ReportDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ReportDialog(QWidget* parent);
  void ApplyLanguage(const std::function<std::string(int)>& entry);
  ReportForm Form() const;

 private:
  QLabel *label1_, *label2_;
  QDateEdit *date1_, *date2_;
  QComboBox* comboBox1_;
  QPushButton *button1_, *button2_;
};

}  // namespace vl::console
