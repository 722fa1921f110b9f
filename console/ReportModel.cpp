#include "console/ReportModel.h"

#include <QColor>

namespace vl::console {

ReportModel::ReportModel(const ReportTable& table, EntryFn entry, QObject* parent)
    : QAbstractTableModel(parent), table_(table), entry_(std::move(entry)) {}

int ReportModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return std::max<int>(1, static_cast<int>(table_.Rows().size()));
}

int ReportModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kReportColumnCount; }

QVariant ReportModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  auto row = static_cast<std::size_t>(index.row());
  switch (role) {
    case Qt::DisplayRole: {
      if (row >= table_.Rows().size()) return QString();
      const ReportRow& cells = table_.Rows()[row];
      auto c = static_cast<std::size_t>(index.column());
      return c < cells.size() ? QString::fromStdString(cells[c]) : QString();
    }
    case Qt::BackgroundRole:
      return QColor(Qt::white);
    case Qt::ForegroundRole:
      return QColor(Qt::black);
    default:
      return {};
  }
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == 0) return QString::fromStdString(std::string(ReportKeyHeader(table_.Form().Grouping)));
  if (section > 0 && section < kReportColumnCount) return QString::fromStdString(entry_(156 + section));
  return {};
}

void ReportModel::Reset() {
  beginResetModel();
  endResetModel();
}

void ReportModel::Reordered() {
  emit layoutAboutToBeChanged();
  emit layoutChanged();
}

void ReportModel::HeadersChanged() { emit headerDataChanged(Qt::Horizontal, 0, kReportColumnCount - 1); }

}  // namespace vl::console
