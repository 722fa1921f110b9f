// The records grid (Rec): a table view whose rows are selected the console's way (plain,
// Ctrl and Shift clicks, Ctrl+A, right click), with sort arrows in its header; the records
// page decides what the presses mean.
#pragma once

#include <QHeaderView>
#include <QTableView>
#include <functional>
#include <vector>

#include "console/core/RecordSort.h"

namespace vl::console {

class RecordsHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit RecordsHeader(QWidget* parent);
  std::function<const std::vector<SortKey>&()> keys;

 signals:
  // A left press on the header band: the column under it (0 right of the last one).
  void HeaderPressed(int column, bool ctrl);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void mousePressEvent(QMouseEvent* event) override;
};

class RecordsGrid : public QTableView {
  Q_OBJECT
 public:
  explicit RecordsGrid(QWidget* parent);
  RecordsHeader* Header() const { return header_; }
  // The records view's column widths (after a model is set).
  void ApplyColumnWidths();

 signals:
  void RowPressed(int row, int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  void RowDoubleClicked(int row);
  void CurrentMoved(int row, int column);  // by the keyboard
  void SelectAllPressed();
  void CommentKeyPressed();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  RecordsHeader* header_;
};

}  // namespace vl::console
