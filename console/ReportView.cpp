#include "console/ReportView.h"

#include <QFileDialog>

#include "console/MessageBox.h"
#include "console/RecordsPage.h"
#include "console/SpreadsheetFile.h"
#include "console/core/ConsoleLog.h"
#include "console/core/ConsoleRequests.h"
#include "console/core/SheetLayout.h"

namespace vl::console {
namespace {
constexpr int kReportWidths[kReportColumnCount] = {65, 65, 95, 70, 95, 70, 95};
}  // namespace

ReportView::ReportView(QWidget* window, RecordsPage* page, RecordTable& table, const RecordsContext& context)
    : QObject(page), window_(window), page_(page), table_(table), context_(context) {
  form7_ = new ReportDialog(window);
  model_ = new ReportModel(report_, context_.entry, this);
  recordsSelection_ = page_->Grid()->selectionModel();
  recordsKeys_ = page_->Grid()->Header()->keys;
  prompts.dialog = [this] { return form7_->exec() == QDialog::Accepted; };
  prompts.exportName = [this] {
    return QFileDialog::getSaveFileName(window_, QString(), QString(), QStringLiteral("*.xlsx"));
  };
  connect(page_->Action("Excel1"), &QAction::triggered, this, &ReportView::Export);
  // A query result that arrives after a report was asked for is kept for the records view;
  // the report stays shown, with its widths and caption.
  connect(page_, &RecordsPage::ResultShown, this, [this] {
    if (!table_.ReportShown() || page_->Grid()->model() != model_) return;
    ApplyColumnWidths();
    context_.setCaption(caption_);
  });
  connect(page_->Grid()->Header(), &RecordsHeader::HeaderPressed, this, &ReportView::HeaderPressed);
  // After the page has set the menu up: in the report view the export follows the report.
  connect(page_->Menu(), &QMenu::aboutToShow, this, [this] {
    if (table_.ReportShown()) page_->Action("Excel1")->setEnabled(report_.CanExport());
  });
}

QString ReportView::QEntry(int n) const { return QString::fromStdString(context_.entry(n)); }

void ReportView::Run() {
  if (!prompts.dialog()) return;
  Show(form7_->Form());
}

void ReportView::Show(const ReportForm& form) {
  context_.requests->Run(
      [host = context_.host(), form](const SocketCancel& cancel) {
        return RequestReport(host, form, kDefaultTimeout, &cancel);
      },
      [this, form](RequestOutcome<std::vector<ReportRow>> rows) {
        if (!rows) ShowMessage(window_, QString::fromStdString(rows.error));
        else ShowRows(form, std::move(*rows.value));
      });
}

void ReportView::ShowRows(const ReportForm& form, std::vector<ReportRow> rows) {
  report_.Show(form, std::move(rows));
  table_.ShowReport();
  RecordsGrid* grid = page_->Grid();
  if (grid->model() != model_) {
    grid->setModel(model_);
    grid->Header()->keys = [this]() -> const std::vector<SortKey>& { return report_.SortKeys(); };
  }
  model_->Reset();
  model_->HeadersChanged();
  ApplyColumnWidths();
  grid->scrollToTop();
  caption_ = QString::fromStdString(ReportCaption(context_.entry(167), form));
  context_.setCaption(caption_);
  context_.showGrid();
}

void ReportView::Leave() {
  RecordsGrid* grid = page_->Grid();
  if (grid->model() != model_) return;
  // The records model gets its own selection model back, with whatever listens to it.
  QItemSelectionModel* reportSelection = grid->selectionModel();
  grid->setModel(page_->Model());
  QItemSelectionModel* fresh = grid->selectionModel();
  grid->setSelectionModel(recordsSelection_);
  delete fresh;
  delete reportSelection;
  grid->Header()->keys = recordsKeys_;
  grid->ApplyColumnWidths();
}

void ReportView::HeaderPressed(int column, bool ctrl) {
  if (!table_.ReportShown() || page_->Grid()->model() != model_ || report_.Rows().empty()) return;
  report_.ClickHeader(column, ctrl);
  model_->Reordered();
  page_->Grid()->Header()->viewport()->update();
}

void ReportView::ApplyColumnWidths() {
  RecordsGrid* grid = page_->Grid();
  QFontMetrics headers(grid->Header()->font());
  for (int c = 0; c < kReportColumnCount; ++c) {
    QString header = model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    grid->setColumnWidth(c, std::max(kReportWidths[c], headers.horizontalAdvance(header) + 24));
  }
}

void ReportView::ApplyLanguage() {
  form7_->ApplyLanguage(context_.entry);
  model_->HeadersChanged();
  if (page_->Grid()->model() == model_) ApplyColumnWidths();
}

void ReportView::Export() {
  QString name = prompts.exportName();
  if (name.isEmpty()) return;
  bool report = table_.ReportShown();
  SheetLayout sheet = report ? ReportSheet(ReportKeyHeader(report_.Form().Grouping), context_.entry, report_.Rows())
                             : RecordsSheet(table_.Rows());
  std::filesystem::path file = SpreadsheetFileName(std::filesystem::path(name.toStdString()));
  std::string error = WriteSpreadsheet(file, sheet);
  if (!error.empty()) {
    Log("export", error);
    ShowMessage(window_, QEntry(166));
  }
}

}  // namespace vl::console
