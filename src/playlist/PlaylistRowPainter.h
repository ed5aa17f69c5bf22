#pragma once
// Draws one playlist row into a painter: its number and text by the display format, its
// time right-aligned, the colours of a selected or current row. The cost depends on the
// row alone, never on the length of the list.

#include "CommonProc.h"
#include "PlaylistTexts.h"

#include <QColor>
#include <QFont>
#include <QRect>

class QPainter;
class QFontMetrics;

// The skin's colours a row uses.
struct TRowColors {
    QColor Background{Qt::white};
    QColor Font{Qt::black};
    QColor Highlight{0x33, 0x66, 0xCC};       // selected rows
    QColor HighlightActive{0x22, 0x55, 0xBB}; // the current row
    QColor ActiveEditFont{Qt::white};         // text of selected and current rows
    QColor HighlightFont{0xFF, 0xEE, 0x88};   // text of the current row
    QColor HighlightFontFocused{0xFF, 0xFF, 0x00};
};

struct TRowState {
    bool Selected = false;
    bool Current = false; // the row is Plindex
    bool Focused = false; // the row has the keyboard focus
};

class TPlaylistRowPainter {
public:
    TRowColors Colors;
    QFont Font;
    bool Counter = true;               // "Show/Hide Counter"
    int DisplayFormat = dfArtistTitle; // 0 full path, 1 file name, 2 artist and title
    bool RightToLeft = false;          // the list's reading order
    int ListWidth = 0;                 // full paths are shortened to ListWidth - 110

    void PaintRow(QPainter& painter, const QRect& rect, const TPlaylistItem& entry, int row,
                  const TRowState& state) const;
    // The row's text as drawn (full paths shortened to the list's width).
    QString DisplayText(const TPlaylistItem& entry, int row) const;

    // A path made to fit width: the first folder and the file name stay, the folders in
    // between give way to an ellipsis ("/home/…/Album/song.mp3"); a name too long even
    // alone is cut at its end.
    static QString ShortenPath(const QString& path, const QFontMetrics& metrics, int width);
};
