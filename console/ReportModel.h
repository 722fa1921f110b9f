// The records grid's model in its report view: seven columns over the shown report, and
// one empty row when the period had no calls.
#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <string>

#include "console/core/CallReport.h"

namespace vl::console {

class ReportModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using EntryFn = std::function<std::string(int)>;
  ReportModel(const ReportTable& table, EntryFn entry, QObject* parent);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void Reset();
  void Reordered();
  void HeadersChanged();

 private:
  const ReportTable& table_;
  EntryFn entry_;
};

}  // namespace vl::console
