#include "console/RecordsGrid.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "console/core/RecordRow.h"
#include "console/core/WheelScroll.h"

namespace vl::console {
namespace {
constexpr int kColumnWidths[kRecordColumnCount] = {107, 65, 55, 96, 70, 115, 95, 94};
const QColor kLines(222, 232, 232);
// The comment field holds 100 characters.
constexpr int kCommentLength = 100;

// The comment cell's editor: tells the grid about typing and which keys commit the text.
class CommentDelegate : public QStyledItemDelegate {
 public:
  explicit CommentDelegate(RecordsGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setMaxLength(kCommentLength);
    // The editor stays on the current cell, which follows rows inserted above it.
    QObject::connect(edit, &QLineEdit::textEdited, grid_,
                     [grid = grid_] { emit grid->CommentTyped(grid->currentIndex().row()); });
    (void)option;
    (void)index;
    return edit;
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
        grid_->EditorArrow(key);
        return true;
      }
      // Committed here and now (the stock filter queues it), so the grid knows the key.
      if (auto* editor = qobject_cast<QWidget*>(object);
          editor && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        grid_->SetCommitByKey(true);
        emit commitData(editor);
        grid_->SetCommitByKey(false);
        emit closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
        return true;
      }
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }

 private:
  RecordsGrid* grid_;
};

}  // namespace

RecordsHeader::RecordsHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(false);
  setHighlightSections(false);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setFixedHeight(31);
}

void RecordsHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  painter->save();
  painter->fillRect(rect, Qt::white);
  painter->setPen(QPen(kLines, 2));
  painter->drawRect(rect.adjusted(0, 1, 0, 0));
  painter->setPen(Qt::black);
  QString text = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
  painter->drawText(rect.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
  if (keys) {
    int textWidth = painter->fontMetrics().horizontalAdvance(text);
    for (const SortKey& k : keys()) {
      if (k.Column != logicalIndex) continue;
      int x = rect.left() + 4 + textWidth;
      int top = rect.top() + 10, bottom = rect.top() + 20;
      QPolygon triangle;
      if (k.Ascending) triangle << QPoint(x + 3, bottom) << QPoint(x + 15, bottom) << QPoint(x + 9, top);
      else triangle << QPoint(x + 3, top) << QPoint(x + 15, top) << QPoint(x + 9, bottom);
      painter->setPen(QPen(Qt::white, 1));
      painter->setBrush(Qt::black);
      painter->drawPolygon(triangle);
    }
  }
  painter->restore();
}

void RecordsHeader::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    int column = logicalIndexAt(event->position().toPoint());
    emit HeaderPressed(column < 0 ? 0 : column, event->modifiers() & Qt::ControlModifier);
    return;
  }
  QHeaderView::mousePressEvent(event);
}

RecordsGrid::RecordsGrid(QWidget* parent) : QTableView(parent), header_(new RecordsHeader(this)) {
  setObjectName("Rec");
  setHorizontalHeader(header_);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(19);
  verticalHeader()->setMinimumSectionSize(19);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setFrameShape(QFrame::NoFrame);
  setWordWrap(false);
  setStyleSheet(QStringLiteral("QTableView { gridline-color: rgb(222,232,232); background: white; }"));
  setItemDelegateForColumn(kColumnComment, new CommentDelegate(this));
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);  // the scroll bar counts rows
}

void RecordsGrid::CommitEdit() {
  if (state() != EditingState) return;
  QWidget* editor = indexWidget(currentIndex());
  if (!editor) return;
  commitData(editor);
  closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void RecordsGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  QTableView::closeEditor(editor, hint);
  if (hint == QAbstractItemDelegate::RevertModelCache) emit EditCancelled();
}

void RecordsGrid::EditorArrow(QKeyEvent* event) {
  commitByKey_ = true;
  keyPressEvent(event);
  // On the first or last row the key moves nothing but still saves the text.
  if (state() == EditingState)
    if (QWidget* editor = indexWidget(currentIndex())) commitData(editor);
  commitByKey_ = false;
}

int RecordsGrid::VisibleRows() const {
  int height = rowHeight(0) > 0 ? rowHeight(0) : verticalHeader()->defaultSectionSize();
  return viewport()->height() / std::max(height, 1);
}

// Rows scroll whole: the scroll bar counts them.
int RecordsGrid::TopRow() const { return verticalScrollBar()->value(); }

void RecordsGrid::wheelEvent(QWheelEvent* event) {
  event->accept();
  if (!model()) return;
  // A notch is 120; finer wheels add up to whole steps.
  wheelDelta_ += event->angleDelta().y();
  int rows = model()->rowCount();
  int top = TopRow();
  for (; wheelDelta_ <= -120; wheelDelta_ += 120) top = WheelTopRow(rows, top, VisibleRows(), true);
  for (; wheelDelta_ >= 120; wheelDelta_ -= 120) top = WheelTopRow(rows, top, VisibleRows(), false);
  verticalScrollBar()->setValue(top);
}

void RecordsGrid::ApplyColumnWidths() {
  // The widths suit the console's own font; a wider one still shows whole dates, times and headers.
  QFontMetrics cells(font()), headers(header_->font());
  for (int c = 0; c < kRecordColumnCount; ++c) {
    int width = kColumnWidths[c];
    if (model()) width = std::max(width, headers.horizontalAdvance(model()->headerData(c, Qt::Horizontal).toString()) + 24);
    if (c == kColumnDate) width = std::max(width, cells.horizontalAdvance("00.00.0000") + 12);
    if (c == kColumnTime || c == kColumnLength) width = std::max(width, cells.horizontalAdvance("00:00:00") + 12);
    setColumnWidth(c, width);
  }
}

void RecordsGrid::mousePressEvent(QMouseEvent* event) {
  QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton) emit LeftPressed();
  if (index.isValid()) emit RowPressed(index.row(), index.column(), event->button(), event->modifiers());
  // The current cell follows the press; the selection is the page's.
  if (index.isValid()) {
    QSignalBlocker block(selectionModel());
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  }
  if (event->button() != Qt::LeftButton) return;
  QTableView::mousePressEvent(event);
}

void RecordsGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid() && event->button() == Qt::LeftButton) emit RowDoubleClicked(index.row());
}

void RecordsGrid::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::SelectAll)) {
    emit SelectAllPressed();
    return;
  }
  QModelIndex before = currentIndex();
  QTableView::keyPressEvent(event);
  QModelIndex after = currentIndex();
  if (after.isValid() && after != before) emit CurrentMoved(after.row(), after.column(), event->modifiers());
}

}  // namespace vl::console
