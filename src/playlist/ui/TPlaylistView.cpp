/*
 * A scrolled list that paints the playlist model's rows itself and turns mouse, keyboard and drop
 * input into model calls and signals. Rows have one fixed height, and the vertical scroll bar's
 * value is the index of the top row, so scrolling and row positions convert by a single division.
 * Model signals that change the row count recompute the scroll range and repaint, while data,
 * current-row, item-index and selection changes only repaint. Left clicks and keys edit the
 * selection around an anchor row, and right-button press, move and release drive the model's row
 * drag. Drags, drops and the right-button drag are refused while the model reports something in
 * action.
 */
#include "TPlaylistView.h"
#include "DisplayTag.h"
#include "PlaylistModel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

TPlaylistView::TPlaylistView(TPlaylistModel* model, QWidget* parent)
    : QAbstractScrollArea(parent), Model(model) {
    setObjectName("lbPlaylist");
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Colours and font are copied from the palette into the row painter; changeEvent copies them
    // again when the palette or font changes.
    applyPalette();

    // Inserts, removals, moves, resets and layout changes can alter the row count, so they
    // recompute the scroll range before repainting.
    auto changed = [this] {
        updateScrollBar();
        viewport()->update();
    };
    connect(Model, &QAbstractItemModel::modelReset, this, changed);
    connect(Model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(Model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(Model, &QAbstractItemModel::rowsMoved, this, changed);
    connect(Model, &QAbstractItemModel::layoutChanged, this, changed);
    auto repaint = [this] { viewport()->update(); };
    connect(Model, &QAbstractItemModel::dataChanged, this, repaint);
    connect(Model, &TPlaylistModel::PlindexChanged, this, repaint);
    connect(Model, &TPlaylistModel::ItemIndexChanged, this, repaint);
    connect(Model, &TPlaylistModel::SelectionChanged, this, repaint);
    // The viewport may still have no height here, which gives a page of 1; resizeEvent recomputes
    // the range once the real height is known.
    updateScrollBar();
}

void TPlaylistView::applyPalette() {
    const QPalette& pal = palette();
    Painter.Colors.Background = pal.color(QPalette::Base);
    Painter.Colors.Font = pal.color(QPalette::Text);
    Painter.Colors.Highlight = pal.color(QPalette::Highlight);
    Painter.Colors.HighlightActive = pal.color(QPalette::Highlight).darker(125);
    Painter.Colors.ActiveEditFont = pal.color(QPalette::HighlightedText);
    Painter.Font = font();
}

void TPlaylistView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        applyPalette();
        // A new font changes the row height and with it the page size and scroll range.
        updateScrollBar();
    }
    QAbstractScrollArea::changeEvent(event);
}

int TPlaylistView::RowHeight() const {
    // A row is never under 14 pixels: a font 12 high gives 14, one 16 high gives 18.
    return std::max(14, fontMetrics().height() + 2);
}

int TPlaylistView::TopRow() const {
    // An empty list has no top row and reports -1.
    return Model->Count() > 0 ? verticalScrollBar()->value() : -1;
}

void TPlaylistView::SetTopRow(int row) {
    verticalScrollBar()->setValue(row);
}

int TPlaylistView::VisibleRows() const {
    // At least one row, so paging still moves when the viewport is shorter than a row.
    return std::max(1, viewport()->height() / RowHeight());
}

int TPlaylistView::LastVisibleRow() const {
    return TPlaylistModel::LastVisibleRow(TopRow(), viewport()->height(), RowHeight(),
                                          Model->Count());
}

int TPlaylistView::RowAt(const QPoint& pos) const {
    if (pos.y() < 0 || Model->Count() == 0) return -1;
    // With top row 10, row height 16 and y 40, the row is 10 + 2 = 12; a point below the last
    // entry gives -1.
    const int row = verticalScrollBar()->value() + pos.y() / RowHeight();
    return row < Model->Count() ? row : -1;
}

void TPlaylistView::EnsureVisible(int row) {
    if (row < 0) return;
    const int top = verticalScrollBar()->value();
    // Only fully shown rows count, so a row below them becomes the last full row: top 0, 10 full
    // rows, row 12 gives top 3.
    const int fully = std::max(1, viewport()->height() / RowHeight());
    if (row < top)
        SetTopRow(row);
    else if (row >= top + fully)
        SetTopRow(row - fully + 1);
}

void TPlaylistView::updateScrollBar() {
    const int count = Model->Count();
    const int page = std::max(1, viewport()->height() / RowHeight());
    // The range stops at count minus page so the last page is full: 25 rows and a page of 10 give
    // 0 to 15; a shorter list gets 0 to 0.
    verticalScrollBar()->setRange(0, std::max(0, count - page));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(1);
}

void TPlaylistView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBar();
}

void TPlaylistView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    p.fillRect(event->rect(), Painter.Colors.Background);
    const int count = Model->Count();
    // The background is already filled, so an empty list needs nothing more.
    if (count == 0) return;
    const int h = RowHeight();
    const int top = TopRow();
    const int last = LastVisibleRow();
    Painter.ListWidth = viewport()->width();
    Painter.RightToLeft = layoutDirection() == Qt::RightToLeft;
    // Only rows under the dirty rectangle are painted: row height 16, top 5 and a rectangle from y
    // 32 to 63 give rows 7 and 8.
    const int firstDirty = top + event->rect().top() / h;
    const int lastDirty = std::min(last, top + event->rect().bottom() / h);
    for (int row = std::max(top, firstDirty); row <= lastDirty; ++row) {
        const pPlaylistItem e = Model->ReturnPlItem(row);
        // A missing entry ends the loop rather than skipping the row.
        if (!e) break;
        // Rows drawn without their tags are reported to TagReader with the visible span, but not
        // while a bulk change runs.
        if (TagReader && !e->fHaveTag && !Model->SomethingInAction())
            TagReader->RowDrawn(row, top, last);
        const QRect rect(0, (row - top) * h, viewport()->width(), h);
        TRowState state;
        state.Selected = Model->IsSelected(row);
        state.Current = row == Model->Plindex();
        state.Focused = hasFocus() && row == Model->ItemIndex();
        Painter.PaintRow(p, rect, *e, row, state);
    }
}

void TPlaylistView::selectRange(int from, int to) {
    // With no anchor yet (-1) the range is just the target row.
    if (from < 0) from = to;
    Model->ClearSelection();
    for (int r = std::min(from, to); r <= std::max(from, to); ++r)
        Model->SetSelected(r, true);
}

void TPlaylistView::mousePressEvent(QMouseEvent* event) {
    const int row = RowAt(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        // A right press starts the model's row drag, even on no row (-1), and leaves the selection
        // and item index as they are.
        if (!Model->SomethingInAction()) Model->DragStart(row);
        return;
    }
    if (event->button() != Qt::LeftButton || row < 0) return;
    if (event->modifiers() & Qt::ControlModifier) {
        Model->SetSelected(row, !Model->IsSelected(row));
        // Ctrl toggles one row and moves the anchor; Shift keeps the anchor and selects from it.
        SelectAnchor = row;
    } else if (event->modifiers() & Qt::ShiftModifier) {
        selectRange(SelectAnchor, row);
    } else {
        Model->ClearSelection();
        Model->SetSelected(row, true);
        SelectAnchor = row;
        // Only a plain click starts drag-selecting in mouseMoveEvent.
        LeftSelecting = true;
    }
    Model->SetItemIndex(row);
}

void TPlaylistView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->buttons() & Qt::RightButton) {
        if (Model->SomethingInAction()) return;
        if (Model->DragMoveTo(RowAt(pos), TopRow(), LastVisibleRow())) {
            // Dragging onto the edge rows moves the block past them: follow it.
            EnsureVisible(Model->ItemIndex() >= 0 ? Model->ItemIndex() : RowAt(pos));
            viewport()->update();
        }
    } else if ((event->buttons() & Qt::LeftButton) && LeftSelecting) {
        int row = RowAt(pos);
        // Above the viewport the target is the row above the top, so each move scrolls one row up;
        // below the last row it is the list's last row.
        if (pos.y() < 0) row = std::max(0, TopRow() - 1);
        if (row < 0 && pos.y() >= viewport()->height()) row = Model->Count() - 1;
        if (row >= 0 && row != Model->ItemIndex()) {
            selectRange(SelectAnchor, row);
            Model->SetItemIndex(row);
            EnsureVisible(row);
        }
    }
}

void TPlaylistView::mouseReleaseEvent(QMouseEvent* event) {
    LeftSelecting = false;
    const bool right = event->button() == Qt::RightButton;
    // DragMoved is read before DragEnd is called. When DragEnd returns true the row menu opens 2
    // pixels right of and below the cursor; otherwise a right drag that moved rows is reported as
    // RowsDragged.
    const bool moved = Model->DragMoved();
    if (Model->DragEnd(right))
        emit RowMenuRequested(event->globalPosition().toPoint() + QPoint(2, 2));
    else if (right && moved)
        emit RowsDragged();
}

void TPlaylistView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int row = RowAt(event->position().toPoint());
    if (row >= 0) {
        // The item index is set before RowActivated, so a receiver reading it sees the clicked
        // row.
        Model->SetItemIndex(row);
        emit RowActivated(row);
    }
}

void TPlaylistView::moveCursorTo(int row, Qt::KeyboardModifiers modifiers) {
    const int count = Model->Count();
    if (count == 0) return;
    // Up at row 0 stays at 0, PageDown from row 95 with a page of 10 in 100 rows stops at 99, and
    // Down with no item index (-1) goes to row 0.
    row = std::clamp(row, 0, count - 1);
    if (modifiers & Qt::ShiftModifier) {
        selectRange(SelectAnchor, row);
    } else {
        Model->ClearSelection();
        Model->SetSelected(row, true);
        SelectAnchor = row;
    }
    Model->SetItemIndex(row);
    EnsureVisible(row);
}

void TPlaylistView::keyPressEvent(QKeyEvent* event) {
    const int cur = Model->ItemIndex();
    const int page = VisibleRows();
    switch (event->key()) {
    case Qt::Key_Delete:
        // Delete only emits DeleteRequested and removes nothing itself.
        emit DeleteRequested();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (cur >= 0) emit RowActivated(cur);
        return;
    case Qt::Key_Up:
        moveCursorTo(cur - 1, event->modifiers());
        return;
    case Qt::Key_Down:
        moveCursorTo(cur + 1, event->modifiers());
        return;
    case Qt::Key_PageUp:
        moveCursorTo(cur - page, event->modifiers());
        return;
    case Qt::Key_PageDown:
        moveCursorTo(cur + page, event->modifiers());
        return;
    case Qt::Key_Home:
        moveCursorTo(0, event->modifiers());
        return;
    case Qt::Key_End:
        moveCursorTo(Model->Count() - 1, event->modifiers());
        return;
    default:
        break;
    }
    // Select-all uses the platform's key sequence; keys handled by neither the switch nor this
    // check go to the base class.
    if (event->matches(QKeySequence::SelectAll)) {
        Model->SelectAll();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TPlaylistView::dragEnterEvent(QDragEnterEvent* event) {
    // URLs are accepted only while the model reports nothing in action, the same test
    // dragMoveEvent and dropEvent use.
    if (event->mimeData()->hasUrls() && !Model->SomethingInAction())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TPlaylistView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls() && !Model->SomethingInAction())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TPlaylistView::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls() || Model->SomethingInAction()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The URLs are passed on through UrlsDropped without filtering.
    emit UrlsDropped(event->mimeData()->urls());
}
