#include "console/RecordsModel.h"

#include <QColor>

namespace vl::console {
namespace {
const QColor kSelected(0xAA, 0xAA, 0xEB);
const QColor kListened(0xC0, 0xDC, 0xC0);
constexpr int kHeaderEntry = 85;  // "НАЗВАНИЕ ЛИНИИ", then one per column
}  // namespace

RecordsModel::RecordsModel(RecordTable& table, EntryFn entry, QObject* parent)
    : QAbstractTableModel(parent), table_(table), entry_(std::move(entry)) {}

int RecordsModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return std::max<int>(1, static_cast<int>(table_.RowCount()));
}

int RecordsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kRecordColumnCount; }

QVariant RecordsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  auto row = static_cast<std::size_t>(index.row());
  bool real = row < table_.RowCount();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      if (!real) return QString();
      return QString::fromStdString(std::string(CellText(table_.Rows()[row], index.column())));
    case Qt::BackgroundRole:
      if (real && table_.IsSelected(row)) return kSelected;
      if (real && table_.IsListened(row)) return kListened;
      return QColor(Qt::white);
    case Qt::ForegroundRole:
      return QColor(Qt::black);
    default:
      return {};
  }
}

QVariant RecordsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= kRecordColumnCount) return {};
  return QString::fromStdString(entry_(kHeaderEntry + section));
}

Qt::ItemFlags RecordsModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == kColumnComment && static_cast<std::size_t>(index.row()) < table_.RowCount())
    f |= Qt::ItemIsEditable;
  return f;
}

bool RecordsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || index.column() != kColumnComment) return false;
  auto row = static_cast<std::size_t>(index.row());
  if (row >= table_.RowCount()) return false;
  emit CommentEdited(row, value.toString());
  return true;
}

void RecordsModel::Reset() {
  beginResetModel();
  endResetModel();
}

void RecordsModel::Reordered() {
  emit layoutAboutToBeChanged();
  emit layoutChanged();
}

void RecordsModel::RowInserted(std::size_t index) {
  if (table_.RowCount() == 1) {  // it took the place of the empty row
    emit dataChanged(this->index(0, 0), this->index(0, kRecordColumnCount - 1));
    return;
  }
  int r = static_cast<int>(index);
  beginInsertRows({}, r, r);
  endInsertRows();
}

void RecordsModel::RowsChanged() {
  emit dataChanged(index(0, 0), index(rowCount() - 1, kRecordColumnCount - 1));
}

void RecordsModel::HeadersChanged() { emit headerDataChanged(Qt::Horizontal, 0, kRecordColumnCount - 1); }

}  // namespace vl::console
