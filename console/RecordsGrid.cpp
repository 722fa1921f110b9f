#include "console/RecordsGrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "console/core/RecordRow.h"

namespace vl::console {
namespace {
constexpr int kColumnWidths[kRecordColumnCount] = {107, 65, 55, 96, 70, 115, 95, 94};
const QColor kLines(222, 232, 232);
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
}

void RecordsGrid::ApplyColumnWidths() {
  for (int c = 0; c < kRecordColumnCount; ++c) setColumnWidth(c, kColumnWidths[c]);
}

void RecordsGrid::mousePressEvent(QMouseEvent* event) {
  QModelIndex index = indexAt(event->position().toPoint());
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
  if (after.isValid() && after != before) emit CurrentMoved(after.row(), after.column());
}

}  // namespace vl::console
