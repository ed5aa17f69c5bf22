#pragma once
// lbPlaylist: the playlist's list. It paints only the rows in view straight from the model
// (the cost of a repaint does not depend on the list's length), keeps the model's own
// selection and item index, drags selected rows with the right button and takes drops of
// files, folders and URLs.

#include "PlaylistRowPainter.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QUrl>

class TPlaylistModel;
class TDisplayTag;

class TPlaylistView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TPlaylistView(TPlaylistModel* model, QWidget* parent = nullptr);

    void SetTagReader(TDisplayTag* reader) { TagReader = reader; }
    TPlaylistRowPainter& RowPainter() { return Painter; }

    int RowHeight() const;
    int TopRow() const;
    void SetTopRow(int row);
    // Client height div row height, at least 1.
    int VisibleRows() const;
    int LastVisibleRow() const;
    // The row under a viewport point, -1 over no row.
    int RowAt(const QPoint& viewportPos) const;
    void EnsureVisible(int row);

signals:
    void RowActivated(int row); // double click or Enter
    void DeleteRequested();
    void RowMenuRequested(const QPoint& globalPos);
    void RowsDragged(); // a right-button drag moved rows
    void UrlsDropped(const QList<QUrl>& urls);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateScrollBar();
    void selectRange(int from, int to);
    void moveCursorTo(int row, Qt::KeyboardModifiers modifiers);
    void applyPalette();

    TPlaylistModel* Model;
    TDisplayTag* TagReader = nullptr;
    TPlaylistRowPainter Painter;
    int SelectAnchor = -1;
    bool LeftSelecting = false;
};
