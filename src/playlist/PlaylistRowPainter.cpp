/*
 * Builds and paints one playlist row. DisplayText passes RowText a path shortener in full-path
 * format only. PaintRow picks the colours from the row's state, fills the rectangle, and draws
 * that text elided to leave room for the row's time, which goes at the opposite edge. ShortenPath
 * fits a path to a pixel width by dropping the folders after the first one, one at a time from the
 * left.
 */
#include "PlaylistRowPainter.h"

#include <QFontMetrics>
#include <QPainter>

// Trace for "/home/a/b/song.mp3": the head is "/home/", and the candidates tried are
// "/home/…/a/b/song.mp3" and then "/home/…/b/song.mp3". If neither fits, "…/song.mp3" is tried,
// and last the name elided at its right end.
QString TPlaylistRowPainter::ShortenPath(const QString& path, const QFontMetrics& fm, int width) {
    if (fm.horizontalAdvance(path) <= width) return path;
    const QString ellipsis = QString(QChar(0x2026));
    const qsizetype lastSlash = path.lastIndexOf('/');
    const QString name = path.mid(lastSlash + 1);
    // The head: everything up to and including the first folder's name.
    const qsizetype firstEnd = path.indexOf('/', path.startsWith('/') ? 1 : 0);
    // A path needs a folder slash before the last slash to get a head. "/a/song.mp3" has firstEnd
    // equal to lastSlash, so it goes straight to the bare form.
    if (firstEnd > 0 && firstEnd < lastSlash) {
        const QString head = path.left(firstEnd + 1);
        // Drop folders from the left of the middle until the rest fits.
        qsizetype cut = firstEnd;
        while (cut < lastSlash) {
            const QString candidate = head + ellipsis + path.mid(cut);
            if (fm.horizontalAdvance(candidate) <= width) return candidate;
            cut = path.indexOf('/', cut + 1);
            if (cut < 0) break;
        }
    }
    const QString bare = ellipsis + "/" + name;
    if (fm.horizontalAdvance(bare) <= width) return bare;
    return fm.elidedText(name, Qt::ElideRight, width);
}

QString TPlaylistRowPainter::DisplayText(const TPlaylistItem& entry, int row) const {
    // Only the full-path format depends on the list's width, so the other formats skip building
    // font metrics.
    if (DisplayFormat != dfFullPath) return RowText(entry, row, Counter, DisplayFormat);
    const QFontMetrics fm(Font);
    return RowText(entry, row, Counter, DisplayFormat, [&](const QString& path) {
        // The width is clamped at 0, so a list narrower than 110 pixels does not pass a negative
        // width.
        return ShortenPath(path, fm, std::max(ListWidth - 110, 0));
    });
}

void TPlaylistRowPainter::PaintRow(QPainter& p, const QRect& rect, const TPlaylistItem& entry,
                                   int row, const TRowState& state) const {
    QColor background = Colors.Background;
    QColor font = Colors.Font;
    // A current row overrides a selected one. A row that is selected but not current gets
    // Highlight with ActiveEditFont.
    if (state.Selected || state.Current) {
        background = state.Current ? Colors.HighlightActive : Colors.Highlight;
        font = Colors.ActiveEditFont;
    }
    if (state.Current) font = state.Focused ? Colors.HighlightFontFocused : Colors.HighlightFont;

    // The save and restore keep this row's font, pen and layout direction from leaking into the
    // painter's next row.
    p.save();
    p.fillRect(rect, background);
    p.setFont(Font);
    p.setPen(font);
    const QRect area = rect.adjusted(2, 0, -2, 0);
    const QString time = RowTimeText(entry.fSongLenght);
    const QFontMetrics fm(Font);
    // The text gives way to the time rather than running under it.
    const int room = std::max(area.width() - fm.horizontalAdvance(time) - 6, 0);
    const QString text = fm.elidedText(DisplayText(entry, row), Qt::ElideRight, room);
    // Start and end swap in right-to-left order, so the time always sits opposite the text.
    const Qt::Alignment start = RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    const Qt::Alignment end = RightToLeft ? Qt::AlignLeft : Qt::AlignRight;
    p.setLayoutDirection(RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    p.drawText(area, int(start | Qt::AlignVCenter | Qt::TextSingleLine), text);
    p.drawText(area, int(end | Qt::AlignVCenter | Qt::TextSingleLine), time);
    p.restore();
}
