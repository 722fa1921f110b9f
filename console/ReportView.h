// The call report in the records grid (left menu "ОТЧЕТ") and the spreadsheet export of
// the grid's current view (records menu Excel1). The report is read whole before the grid
// switches to it; a failed request leaves the grid as it was and says why.
#pragma once

#include <QItemSelectionModel>
#include <QObject>
#include <QString>
#include <functional>
#include <string>

#include "console/RecordsGrid.h"
#include "console/ReportDialog.h"
#include "console/ReportModel.h"
#include "console/core/CallReport.h"
#include "console/core/RecordTable.h"

namespace vl::console {

struct RecordsContext;
class RecordsPage;

class ReportView : public QObject {
  Q_OBJECT
 public:
  // The page's grid, records model and menu are shared; table is the page's record table.
  ReportView(QWidget* window, RecordsPage* page, RecordTable& table, const RecordsContext& context);

  // The operator's answers; tests replace them.
  struct Prompts {
    std::function<bool()> dialog;         // Form7; true on OK
    std::function<QString()> exportName;  // the save dialog; empty: cancelled
  } prompts;

  ReportDialog* Dialog() const { return form7_; }
  ReportModel* Model() const { return model_; }
  const ReportTable& Table() const { return report_; }
  // The caption of the report shown last (the previous-query entry shows it again).
  QString Caption() const { return caption_; }

  void Run();                                  // Label3
  // The request, off the window's thread; the report view once the rows have come.
  void Show(const ReportForm& form);
  void Export();                               // Excel1
  void HeaderPressed(int column, bool ctrl);   // sorts the report in its view
  void Leave();                                // back to the records view (a new query)
  void ApplyLanguage();

 private:
  void ShowRows(const ReportForm& form, std::vector<ReportRow> rows);
  void ApplyColumnWidths();
  QString QEntry(int n) const;

  QWidget* window_;
  RecordsPage* page_;
  RecordTable& table_;
  const RecordsContext& context_;
  ReportTable report_;
  ReportDialog* form7_;
  ReportModel* model_;
  QItemSelectionModel* recordsSelection_;
  std::function<const std::vector<SortKey>&()> recordsKeys_;
  QString caption_;
};

}  // namespace vl::console
