// The records grid's model over RecordTable: eight columns, one row per record, and the one
// empty row of an empty result. Colours mark the selected and the listened rows.
#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <string>

#include "console/core/RecordTable.h"

namespace vl::console {

class RecordsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using EntryFn = std::function<std::string(int)>;
  RecordsModel(RecordTable& table, EntryFn entry, QObject* parent);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // The table changed as a whole (new result, deletion).
  void Reset();
  // Rows moved within the table (sort).
  void Reordered();
  // The table got a row at index (it is in the table already).
  void RowInserted(std::size_t index);
  // Colours or cells of rows changed.
  void RowsChanged();
  void HeadersChanged();

 signals:
  // The operator finished editing a comment; the table still holds the old one.
  void CommentEdited(std::size_t row, const QString& text);

 private:
  RecordTable& table_;
  EntryFn entry_;
};

}  // namespace vl::console
