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
  // An open cell editor hands its text to the model and closes.
  void CommitEdit();
  // The editor's text is being committed by Enter, Up or Down.
  bool CommitByKey() const { return commitByKey_; }
  // Rows that fit whole in the viewport.
  int VisibleRows() const;
  int TopRow() const;
  // Up and Down typed into the cell editor: they move the current row, as in the grid.
  void EditorArrow(QKeyEvent* event);
  void SetCommitByKey(bool on) { commitByKey_ = on; }

 signals:
  void RowPressed(int row, int column, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  void RowDoubleClicked(int row);
  void CurrentMoved(int row, int column, Qt::KeyboardModifiers modifiers);  // by the keyboard
  void SelectAllPressed();
  void LeftPressed();                // anywhere in the rows' area
  void CommentTyped(int row);         // a key changed the text of row's open comment editor
  void EditCancelled();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // Typing moves no rows: letters go to the comment cell only.
  void keyboardSearch(const QString&) override {}
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

 private:
  RecordsHeader* header_;
  bool commitByKey_ = false;
  int wheelDelta_ = 0;  // angle not yet used for a whole step
};

}  // namespace vl::console
